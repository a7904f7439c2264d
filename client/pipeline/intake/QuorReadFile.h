#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Reads a job of the PCL queue: a PJL header of key=value lines, then binary raster data, then
// a short PJL trailer. Only the first 101 and the last 99 lines carry settings, so only those
// are read: the head from the front, the tail from the end, never the raster in between.
class QuorReadFile {
public:
    static constexpr int headLines = 101;
    static constexpr int tailLines = 99;

    // Reads the job at `path` into JobSettings and updates the job's row.
    void readPrintJobDetailsPCL(const QString& path);

    // The lines visited for a job, in order (the first 101, then the last 99 of the rest; all of
    // them when there are fewer than 201). Empty when the job cannot be read or holds nothing
    // after its universal exit language sequence.
    static std::vector<std::string> visitedLines(const QString& path);

private:
    void parseLine(const std::string& line);
};
