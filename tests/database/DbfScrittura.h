#pragma once
// dBase tables written for the tests, as the older programs left them.

#include <QByteArray>
#include <QStringList>
#include <utility>
#include <vector>

struct CampoDbf {
    const char* nome;
    char tipo;
    int lunghezza;
    int decimali;
};

// A dBase III table: the fields, then each record as (deleted, field texts).
QByteArray TabellaDbf(const std::vector<CampoDbf>& campi, const std::vector<std::pair<bool, QStringList>>& record);
