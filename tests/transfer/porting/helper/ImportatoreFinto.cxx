// A stand-in for the target suite's import program and for the earlier fiscal programs,
// started by the porting tests under their names. It honours the command line:
//   /RetDriveVKDProc /NomeFileOut=F          F gets "1" and the folder in "drive.txt"
//   /Import... /NomeFileOut=F /NomeFileLog=L F gets the first line of "esito.txt" ("1"
//                                            when missing), L a line naming the verb
//   /EXPOZR=true                             (an earlier program) writes its telematic
//                                            file into the folder in "porting.txt"
// Files named here lie beside the program. Every call appends its arguments, one per
// line, then a line "--", to "chiamate.txt"; "attesa.txt" holds milliseconds to wait.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string cartella;

std::string leggi(const std::string& nome, const std::string& predefinito)
{
    std::ifstream f(cartella + nome);
    std::string riga;
    if (!f || !std::getline(f, riga))
        return predefinito;
    if (!riga.empty() && riga.back() == '\r')
        riga.pop_back();
    return riga;
}

std::string valore(const std::vector<std::string>& argomenti, const std::string& chiave)
{
    for (const auto& a : argomenti)
        if (a.rfind(chiave, 0) == 0)
            return a.substr(chiave.size());
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    std::string programma = argv[0];
    const auto barra = programma.find_last_of('/');
    cartella = barra == std::string::npos ? std::string("./") : programma.substr(0, barra + 1);
    const std::string nome = barra == std::string::npos ? programma : programma.substr(barra + 1);
    std::vector<std::string> argomenti(argv + 1, argv + argc);
    {
        std::ofstream c(cartella + "chiamate.txt", std::ios::app);
        c << nome << '\n';
        for (const auto& a : argomenti)
            c << a << '\n';
        c << "--\n";
    }
    const std::string attesa = leggi("attesa.txt", "0");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(attesa)));

    if (!argomenti.empty() && argomenti.front() == "/RetDriveVKDProc") {
        std::ofstream out(valore(argomenti, "/NomeFileOut="), std::ios::binary);
        out << "1\r\n" << leggi("drive.txt", "") << "\r\n";
        return 0;
    }
    if (!argomenti.empty() && argomenti.front().rfind("/Import", 0) == 0) {
        const std::string log = valore(argomenti, "/NomeFileLog=");
        if (!log.empty()) {
            std::ofstream l(log, std::ios::binary);
            l << "Importazione " << argomenti.front().substr(1) << " eseguita\r\n";
        }
        const std::string esito = leggi("esito.txt", "1");
        if (esito != "nessuno") {
            std::ofstream out(valore(argomenti, "/NomeFileOut="), std::ios::binary);
            out << esito << "\r\n";
        }
        return 0;
    }
    if (valore(argomenti, "/EXPOZR=") == "true") {
        std::string prefisso = nome.substr(0, nome.find('.'));
        std::ofstream t(leggi("porting.txt", ".") + prefisso + "2025", std::ios::binary);
        t << "telematico di " << prefisso << "\r\n";
        return 0;
    }
    return 2;
}
