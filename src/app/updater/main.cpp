// tavrin-updater: started by Tavrin after a verified download; replaces the
// executable once Tavrin has ended and starts it again.

#include "app/updater/u_updater.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: tavrin-updater U*<program>*<backup>*<download>[*<pid>]\n";
        return urBadArguments;
    }
    std::string why;
    const auto args = ParseUpdaterCommandLine(argv[1], &why);
    if (!args) {
        std::cerr << "tavrin-updater: " << why << '\n';
        return urBadArguments;
    }
    const std::filesystem::path dir = std::filesystem::path(args->Program).parent_path();
    std::ofstream logFile(dir / "tavrin-updater.log", std::ios::app);

    TUpdaterOps ops = TUpdaterOps::Default();
    ops.Log = [&logFile](const std::string& text) {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", std::localtime(&now));
        logFile << stamp << ": " << text << std::endl;
        std::cerr << "tavrin-updater: " << text << '\n';
    };
    const TUpdaterResult result = RunUpdate(*args, ops);
    if (result == urBadArguments || result == urStillRunning || result == urRestoreFailed)
        return result;

    // The new program, or the old one put back: the operator gets it again.
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    logFile.close();
    ::execl(args->Program.c_str(), args->Program.c_str(), static_cast<char*>(nullptr));
    std::perror("tavrin-updater: cannot start the program");
    return 6;
}
