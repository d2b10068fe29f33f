#pragma once

#include <string>
#include <vector>

#include "recovery/ActivityLog.h"

// An activity log that keeps its lines for a test to compare.
class RecordingLog : public tarnwick::ActivityLog {
public:
    void Clear() override { lines.clear(); }
    void Add(const std::string& line) override { lines.push_back(line); }
    void ExtendLast(const std::string& text) override {
        if (!lines.empty()) {
            lines.back() += text;
        }
    }

    std::vector<std::string> lines;
};
