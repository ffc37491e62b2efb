#pragma once

// Reads the committed oracle tables in data/ (one record a line, '#' starts
// a comment line).

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> readFixtureLines(const std::string& name)
{
    std::ifstream file(std::string(ZAV_TEST_DATA_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}
