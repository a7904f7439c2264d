// The document passes through ZEPPS unchanged whichever way the kernel lets it move: file or
// pipe on either side, with and without a copy file, and across the filter's copy steps.
#include "filter/FilterSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// Larger than one kernel copy step and not a whole number of blocks, with every byte value.
std::string largeDocument() {
    std::string document = "%!PS-Adobe-3.0\n";
    std::mt19937 random(3);
    const std::size_t size = 9 * 1024 * 1024 + 4321;
    document.reserve(size);
    while (document.size() < size) {
        document.push_back(static_cast<char>(random() & 0xff));
    }
    return document;
}

TEST(FilterDocumentCopy, EveryWayThroughGivesTheSameStreamAndTheCopyMatchesIt) {
    FilterSandbox sandbox;
    const std::string document = largeDocument();
    const fs::path file = sandbox.writeFile("big.ps", document);
    const fs::path ppd = FilterSandbox::fixturePpd("orvale-ps.ppd");
    auto args = [&](const std::string& options, bool withFile) {
        std::vector<std::string> result = {"ORVQ", "7", "alice", "Big", "1", options};
        if (withFile) {
            result.push_back(file.string());
        }
        return result;
    };

    const ChildProcessResult reference = sandbox.run(args("", true), ppd);
    ASSERT_EQ(reference.exitStatus, 0) << reference.err;
    const std::size_t at = reference.out.find(document);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(reference.out.size() - at - document.size(), 28u) << "only the trailer follows";

    const fs::path stdoutFile = sandbox.root() / "printer-stream";
    const struct {
        const char* what;
        bool documentAsFile;
        bool stdoutToFile;
    } ways[] = {
        {"file to pipe", true, false},
        {"file to file", true, true},
        {"pipe to pipe", false, false},
        {"pipe to file", false, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const ChildProcessResult result =
            sandbox.run(args("", way.documentAsFile), ppd, way.documentAsFile ? "" : document,
                        way.stdoutToFile ? std::optional(stdoutFile.string()) : std::nullopt);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const std::string out = way.stdoutToFile ? sandbox.readFile(stdoutFile) : result.out;
        EXPECT_TRUE(out == reference.out) << "stream of " << out.size() << " bytes differs";
    }

    // A printer stream opened for appending refuses every kernel copy, but only once the
    // document's first run has left it: that run must still arrive, in its place.
    const std::string earlier = "earlier job\n";
    std::ofstream(stdoutFile, std::ios::binary | std::ios::trunc) << earlier;
    const ChildProcessResult appended =
        sandbox.run(args("", true), ppd, "", stdoutFile.string(), std::nullopt, true);
    EXPECT_EQ(appended.exitStatus, 0) << appended.err;
    EXPECT_TRUE(sandbox.readFile(stdoutFile) == earlier + reference.out);

    // With a copy file, one read feeds both: the printer stream is unchanged, the copy equal.
    const ChildProcessResult copied = sandbox.run(args("ZEFileOutput=On", true), ppd);
    EXPECT_EQ(copied.exitStatus, 0) << copied.err;
    EXPECT_TRUE(copied.out == reference.out);
    ASSERT_EQ(sandbox.copyFiles().size(), 1u);
    EXPECT_TRUE(sandbox.readFile(sandbox.copyFiles()[0]) == reference.out);
}

TEST(FilterDocumentCopy, APrinterStreamThatFillsUpIsReportedWhicheverWayTheBytesWent) {
    FilterSandbox sandbox;
    const std::string document = largeDocument();
    const fs::path file = sandbox.writeFile("big.ps", document);
    const fs::path ppd = FilterSandbox::fixturePpd("orvale-ps.ppd");
    const fs::path stdoutFile = sandbox.root() / "printer-stream";
    const rlim_t limit = 1024 * 1024;
    for (const char* options : {"", "ZEFileOutput=On"}) {
        SCOPED_TRACE(options);
        const ChildProcessResult result =
            sandbox.run({"ORVQ", "7", "alice", "Big", "1", options, file.string()}, ppd, "",
                        stdoutFile.string(), limit);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_NE(result.err.find("ERROR: unable to write print data"), std::string::npos)
            << result.err;
    }
}

} // namespace
