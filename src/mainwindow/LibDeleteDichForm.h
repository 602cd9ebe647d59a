#pragma once
// Deleting many declarants, or many subjects of the single registry, at once: a list
// with check boxes, "Elimina" that can be paused and stopped, each deletion whole.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TDeleteElencoForm : public QDialog {
    Q_OBJECT
public:
    ~TDeleteElencoForm() override;

    void BuildForm();
    void Elimina();
    void SelezionaTutti(bool seleziona);
    int Selezionati() const;
    bool InterrompiOperazione() const { return m_interrompi; }
    // Closing the window while a deletion runs asks, as "Interrompi" does.
    void reject() override;

    QTreeWidget* cxTreeList1;
    QLabel* LabelCaption;
    QPushButton* ButtonSelTutti;
    QPushButton* ButtonDeselTutti;
    QPushButton* ButtonElimina;
    QLabel* PanelTotale;
    QLabel* PanelSelezionati;
    QLabel* PanelCF;
    QProgressBar* ProgressBar;

signals:
    // The list being built shows its progress (the "CF:" text and the percentage).
    void avanzamentoCostruzione(const QString& testo, int percentuale);

protected:
    TDeleteElencoForm(const QString& etichetta, const QStringList& colonne, QWidget* parent);
    void showEvent(QShowEvent* e) override;

    // The statement of the list: code, surname, first name (either may be missing).
    virtual QString IstruzioneElenco() const = 0;
    virtual bool EliminaCodice(const QString& codice) = 0;
    // The end of the confirmation question, and what the operator should know besides.
    virtual QString OggettoDomanda() const = 0;
    virtual QStringList NoteDomanda() const { return {}; }
    // What the question says of the ticked codes themselves, before the notes.
    virtual QStringList AvvisiDomanda(const QStringList& codici) const
    {
        Q_UNUSED(codici);
        return {};
    }

private:
    void AggiornaSelezione();
    void ImpostaInEsecuzione(bool inEsecuzione);

    bool m_interrompi = false;
    bool m_inEsecuzione = false;
    bool m_avviato = false;
    bool m_aggiornando = false;
};

class TDeleteDichForm : public TDeleteElencoForm {
    Q_OBJECT
public:
    explicit TDeleteDichForm(QWidget* parent = nullptr);

protected:
    QString IstruzioneElenco() const override;
    bool EliminaCodice(const QString& codice) override;
    QString OggettoDomanda() const override { return QStringLiteral("dichiaranti selezionati?"); }
    QStringList NoteDomanda() const override;
    QStringList AvvisiDomanda(const QStringList& codici) const override;
};

class TDeleteAnagUnicaForm : public TDeleteElencoForm {
    Q_OBJECT
public:
    explicit TDeleteAnagUnicaForm(QWidget* parent = nullptr);

protected:
    QString IstruzioneElenco() const override;
    bool EliminaCodice(const QString& codice) override;
    QString OggettoDomanda() const override { return QStringLiteral("codici fiscali selezionati?"); }
    QStringList NoteDomanda() const override;
};

void CreateDeleteDichForm();
void CreateDeleteAnagUnicaForm();
