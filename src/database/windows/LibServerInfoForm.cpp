/*
 * Shows what the database server answers to a fixed set of questions, in a dialog with a row of
 * buttons, a caption, a list and a row count. A click hands its question to MostraInfo, which
 * takes the statement from the dialect of the current connection and passes it to
 * AggiornaTreeList; that method runs it and rebuilds the columns and rows from the result.
 * Buttons, enumeration values and the Pulsanti list are tied together by position alone.
 * ViewServerInfoForm opens the dialog modally, and the list stays empty until the first click.
 */
#include "database/windows/LibServerInfoForm.h"

#include "database/engine/LibDB.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibMessaggi.h"
#include "platform/UiService.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Up to this many fields share the window's width; with more, the columns keep widths the operator
// can drag, since squeezing them all in would make them unreadable.
constexpr int MAX_COLONNE_ADATTATE = 10;

struct TPulsanteInfo {
    TDialect::TInfoServer info;
    const char* nome;
    const char* caption;
};

// The rows must stand in the numeric order of TInfoServer, because MostraInfo uses the enumeration
// value as an index into the buttons. A row out of place would still run its own statement but
// light up and name another button.
constexpr TPulsanteInfo PULSANTI[] = {
    {TDialect::TInfoServer::Versione, "ButtonVersione", "Versione"},
    {TDialect::TInfoServer::Sessioni, "ButtonSessioni", "Sessioni"},
    {TDialect::TInfoServer::Connessioni, "ButtonConnessioni", "Connessioni"},
    {TDialect::TInfoServer::SistemaOperativo, "ButtonSistemaOperativo", "Sistema operativo"},
    {TDialect::TInfoServer::Servizi, "ButtonServizi", "Servizi"},
    {TDialect::TInfoServer::FileDatabases, "ButtonFileDatabases", "File databases"},
    {TDialect::TInfoServer::Databases, "ButtonDatabases", "Databases"},
    {TDialect::TInfoServer::Utenti, "ButtonUtenti", "Utenti"},
    {TDialect::TInfoServer::DataOra, "ButtonDataOra", "Data ora"},
    {TDialect::TInfoServer::TipiDati, "ButtonTipiDati", "Tipi di dati"},
};

} // namespace

TServerInfoForm::TServerInfoForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ServerInfoForm"));
    setWindowTitle(QStringLiteral("Informazioni sul server del database"));
    resize(1000, 600);
    auto* layout = new QVBoxLayout(this);
    auto* gruppo = new QGroupBox(QStringLiteral("Server del database"), this);
    gruppo->setObjectName(QStringLiteral("BarSQLServer"));
    auto* barra = new QHBoxLayout(gruppo);
    for (const TPulsanteInfo& p : PULSANTI) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(p.nome));
        b->setText(QString::fromUtf8(p.caption));
        b->setCheckable(true);
        b->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        barra->addWidget(b);
        Pulsanti << b;
        const TDialect::TInfoServer info = p.info;
        connect(b, &QToolButton::clicked, this, [this, info] { MostraInfo(info); });
    }
    barra->addStretch();
    layout->addWidget(gruppo);
    LabelHeader = new QLabel(this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    QFont f = LabelHeader->font();
    f.setBold(true);
    LabelHeader->setFont(f);
    layout->addWidget(LabelHeader);
    TreeList = new QTreeWidget(this);
    TreeList->setObjectName(QStringLiteral("TreeList"));
    TreeList->setRootIsDecorated(false);
    TreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // There are no columns before the first question: AggiornaTreeList takes their number and
    // titles from the result.
    TreeList->setColumnCount(0);
    TreeList->setHeaderLabels({});
    layout->addWidget(TreeList, 1);
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(StatusBar);
}

void TServerInfoForm::MostraInfo(TDialect::TInfoServer info)
{
    const int indice = int(info);
    try {
        // Clicking a checkable button toggles it, so a second click on the pressed one would
        // release it; setting every state here keeps it pressed. setChecked does not emit clicked,
        // so the loop cannot start another query.
        for (int i = 0; i < Pulsanti.size(); ++i)
            Pulsanti[i]->setChecked(i == indice);
        LabelHeader->setText(QLatin1Char(' ') + Pulsanti.value(indice)->text());
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaLabelHeader"));
    }
    // Without a connection the text stays empty, which AggiornaTreeList shows as an empty list
    // with a total of 0.
    QString sql;
    if (UniDB && UniDB->Connessione())
        sql = UniDB->Connessione()->Dialetto().SQLInfoServer(info);
    AggiornaTreeList(sql);
}

void TServerInfoForm::AggiornaTreeList(const QString& SQL)
{
    TUniQuery* q = nullptr;
    try {
        // The engine has no counterpart: an empty list.
        if (!SQL.trimmed().isEmpty()) {
            // Returning before the list is touched is what keeps the previous rows and count when
            // the statement gives no result.
            q = EseguiQuery(TIstruzioneSQL(SQL, {}));
            if (!q)
                return;
        }
        const int righe = q ? q->RecordCount() : 0;
        StatusBar->setText(QStringLiteral("Totale elementi: ") + IntToStr(righe));
        TreeList->setUpdatesEnabled(false);
        TreeList->clear();
        const int campi = q ? q->FieldCount() : 0;
        TreeList->setColumnCount(campi);
        QStringList titoli;
        for (int c = 0; c < campi; ++c)
            titoli << q->Fields(c).FieldName();
        TreeList->setHeaderLabels(titoli);
        TreeList->header()->setDefaultAlignment(Qt::AlignCenter);
        TreeList->header()->setStretchLastSection(false);
        // A result of 4 fields is stretched over the whole width, one of 12 gets columns resized
        // by hand.
        TreeList->header()->setSectionResizeMode(campi <= MAX_COLONNE_ADATTATE ? QHeaderView::Stretch
                                                                              : QHeaderView::Interactive);
        if (q) {
            QList<QTreeWidgetItem*> nodi;
            for (q->First(); !q->Eof(); q->Next()) {
                QStringList valori;
                for (int c = 0; c < campi; ++c)
                    valori << q->Fields(c).AsString();
                nodi << new QTreeWidgetItem(valori);
            }
            // The rows are built first and added in one call; from then on the tree owns them and
            // frees them at the next clear.
            TreeList->addTopLevelItems(nodi);
        }
    } catch (...) {
        LogEccezione(QStringLiteral("AggiornaTreeList"));
    }
    // Reached after a normal run and after a logged exception alike, so the result is closed and
    // the repainting stopped above is switched on again in both cases.
    if (q)
        ChiudiDataSet(q);
    TreeList->setUpdatesEnabled(true);
}

void ViewServerInfoForm()
{
    try {
        TServerInfoForm form;
        PosizionaForm(&form, false, false);
        Ui().exec(form);
    } catch (...) {
        // nothing to report: the window is only a look at the server
    }
}
