#pragma once
// When a statement kept prepared on PostgreSQL is prepared again. The server keeps the
// plan it chose while the statement's tables were as small as they were then: one that
// seeks by an index in a table that grew from empty (a take-over filling a new year's
// table) would go on reading it whole at every use. So a statement is prepared again
// after 16, 32, ... uses, then every 1,024, and its plan is made for the tables as they
// are. The interval stops growing there so that a statement used many times on a small
// table still follows it when a later piece of work fills it.

#include <algorithm>

class TUsiPreparata {
public:
    // One more use of the kept statement: true when it is to be prepared again first.
    bool Rifai()
    {
        if (++m_usi < m_rifaiDopo)
            return false;
        m_usi = 0;
        m_rifaiDopo = std::min(2 * m_rifaiDopo, 1024);
        return true;
    }

private:
    int m_usi = 0;
    int m_rifaiDopo = 16;
};
