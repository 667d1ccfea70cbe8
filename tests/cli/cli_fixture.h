#pragma once

#include "cli/cli.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace tallivant::cli {

// Runs the tool in-process on a fresh data folder, on a fixed day unless told otherwise.
class CliFixture : public ::testing::Test {
protected:
    test::TempDir dir;

    struct Result {
        int status;
        std::string out;
        std::string err;
    };

    Result run(std::vector<std::string> args, const std::string& today = "2026-03-10") {
        std::vector<std::string> argv = {"--data", dir.path(), "--today", today};
        argv.insert(argv.end(), args.begin(), args.end());
        std::ostringstream out, err;
        int status = cli::run(argv, out, err);
        return {status, out.str(), err.str()};
    }

    // Every file of the data folder with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            all[e.path().filename().string()] = test::TempDir::read(e.path().string());
        return all;
    }

    // The documents of the data folder with their bytes: its files but the lock and the folders.
    std::map<std::string, std::string> documents() const {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.is_regular_file() && e.path().extension() != ".lock")
                all[e.path().filename().string()] = test::TempDir::read(e.path().string());
        return all;
    }

    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    // A text member of a printed record line ("id", "number", …); empty when absent.
    static std::string field(const std::string& line, const std::string& key) {
        auto at = line.find("\"" + key + "\":\"");
        if (at == std::string::npos) return {};
        at += key.size() + 4;
        return line.substr(at, line.find('"', at) - at);
    }
};

} // namespace tallivant::cli
