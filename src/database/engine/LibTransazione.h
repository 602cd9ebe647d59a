#pragma once
// The transaction bracket of LibDBApi.h held by a block: Inizia opens it, Consolida
// commits the work and Fine closes it; a block left by a return or an exception closes
// it too, and a bracket closed unconsolidated rolls back. Brackets nest as the
// procedural ones do: the caller's transaction is joined, and an inner bracket that
// ends unconsolidated makes the whole of it roll back.

#include "database/engine/LibDBApi.h"

class TTransazione {
public:
    TTransazione() = default;
    ~TTransazione() { Fine(); }
    TTransazione(const TTransazione&) = delete;
    TTransazione& operator=(const TTransazione&) = delete;
    // False when it did not open (already reported).
    bool Inizia()
    {
        if (!m_aperta)
            m_aperta = InizioTransazione();
        return m_aperta;
    }
    bool Aperta() const { return m_aperta; }
    // False when the work is not committed (a failure is reported where it happened).
    bool Consolida() { return m_aperta && ConsolidaTransazione(); }
    // The same, the refusal of the commit raised with its cause instead of shown.
    bool ConsolidaORilancia() { return m_aperta && ConsolidaTransazioneORilancia(); }
    void Fine()
    {
        if (m_aperta) {
            m_aperta = false;
            FineTransazione();
        }
    }

private:
    bool m_aperta = false;
};
