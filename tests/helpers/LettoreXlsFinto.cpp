// A stand-in for the ".xls" reader that misbehaves the way the file asks (the word
// after its 4-byte compound-file signature):
//   crash      dies of a segmentation fault
//   attesa     never answers
//   fiume      answers without end
//   uscita3    answers in order but ends with code 3
//   troncato   answer without its last line
//   rotto      a number that is no number
//   escape     a text with an unknown escape
//   oltre      a cell beyond the format's last row
//   orfana     a cell before any sheet
//   dopo       a sheet after the refusal
//   vuota      no sheet at all

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <thread>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    std::ifstream f(argv[1], std::ios::binary);
    std::string modo((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    modo = modo.size() > 4 ? modo.substr(4) : std::string();
    while (!modo.empty() && (modo.back() == '\n' || modo.back() == '\r'))
        modo.pop_back();

    const auto scrivi = [](const char* testo) { std::fputs(testo, stdout); };
    if (modo == "crash") {
        const rlimit niente{0, 0};
        setrlimit(RLIMIT_CORE, &niente);
        scrivi("DZXLS1\nF\tDati\n");
        std::fflush(stdout);
        std::raise(SIGSEGV);
    } else if (modo == "attesa") {
        std::this_thread::sleep_for(std::chrono::seconds(120));
    } else if (modo == "fiume") {
        const std::string riga = "T\t0\t0\t" + std::string(1 << 20, 'x') + "\n";
        scrivi("DZXLS1\nF\tDati\n");
        for (;;)
            if (std::fputs(riga.c_str(), stdout) < 0)
                return 1;
    } else if (modo == "uscita3") {
        scrivi("DZXLS1\nF\tDati\nT\t0\t0\tRossi\nFINE\n");
        return 3;
    } else if (modo == "troncato") {
        scrivi("DZXLS1\nF\tDati\nT\t0\t0\tRossi\n");
    } else if (modo == "rotto") {
        scrivi("DZXLS1\nF\tDati\nN\t0\t0\tzzzzzzzzzzzzzzzz\nFINE\n");
    } else if (modo == "escape") {
        scrivi("DZXLS1\nF\tDati\nT\t0\t0\tRo\\qssi\nFINE\n");
    } else if (modo == "oltre") {
        scrivi("DZXLS1\nF\tDati\nT\t1048576\t0\tRossi\nFINE\n");
    } else if (modo == "orfana") {
        scrivi("DZXLS1\nT\t0\t0\tRossi\nF\tDati\nFINE\n");
    } else if (modo == "dopo") {
        scrivi("DZXLS1\nX\tpassword\nF\tDati\nFINE\n");
    } else if (modo == "vuota") {
        scrivi("DZXLS1\nFINE\n");
    } else {
        return 4;
    }
    return 0;
}
