#pragma once
// A stand-in "xdg-email" first on PATH for the life of the object: each call's
// arguments are kept whole (a body has line breaks of its own) and read back by role,
// as the mail program would take them: recipients, attachments, subject and body.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

namespace postafinta {

struct TMessaggio {
    QStringList Destinatari;
    QStringList Allegati;
    QString Oggetto;
    QString Corpo;
    QStringList Argomenti; // every argument as passed
};

class TPostaFinta {
public:
    explicit TPostaFinta(const QString& cartella)
        : m_bin(cartella + QStringLiteral("/posta-bin")), m_registro(cartella + QStringLiteral("/posta.log")),
          m_path(qgetenv("PATH"))
    {
        EXPECT_TRUE(QDir().mkpath(m_bin));
        QFile f(m_bin + QStringLiteral("/xdg-email"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // one NUL after each argument, a lone 0x01 after each call
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\000' \"$a\"; done >> '%1'\n"
                               "printf '\\001' >> '%1'\n")
                    .arg(m_registro)
                    .toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_bin) + ":" + m_path);
    }
    ~TPostaFinta() { qputenv("PATH", m_path); }
    TPostaFinta(const TPostaFinta&) = delete;
    TPostaFinta& operator=(const TPostaFinta&) = delete;

    // The calls since the last reading, in order.
    std::vector<TMessaggio> Messaggi()
    {
        std::vector<TMessaggio> messaggi;
        QFile f(m_registro);
        if (!f.open(QIODevice::ReadOnly))
            return messaggi;
        const QByteArray tutto = f.readAll();
        f.close();
        f.remove();
        for (const QByteArray& chiamata : tutto.split('\x01')) {
            if (chiamata.isEmpty())
                continue;
            TMessaggio m;
            QList<QByteArray> parti = chiamata.split('\0');
            parti.removeLast(); // after the last NUL
            for (const QByteArray& p : parti)
                m.Argomenti << QString::fromUtf8(p);
            for (qsizetype i = 0; i < m.Argomenti.size(); ++i) {
                const QString& a = m.Argomenti[i];
                if (!a.startsWith(QLatin1String("--"))) {
                    m.Destinatari << a;
                    continue;
                }
                const QString valore = m.Argomenti.value(++i);
                if (a == QLatin1String("--subject"))
                    m.Oggetto = valore;
                else if (a == QLatin1String("--body"))
                    m.Corpo = valore;
                else if (a == QLatin1String("--attach"))
                    m.Allegati << valore;
                else if (a == QLatin1String("--cc") || a == QLatin1String("--bcc"))
                    m.Destinatari << valore;
                else
                    ADD_FAILURE() << "unexpected option " << a.toStdString();
            }
            messaggi.push_back(m);
        }
        return messaggi;
    }

private:
    QString m_bin;
    QString m_registro;
    QByteArray m_path;
};

} // namespace postafinta
