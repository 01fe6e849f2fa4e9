// bench/report.sh over a benchmark program of known samples (report_fixture.cpp): its figures are
// taken over the samples of every run together, and each line names the machine's load and the
// time the host stole from its processors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "run_program.h"

namespace {

// The report's line of a benchmark's figure, empty when it printed none.
std::string LineOf(const std::string& out, const std::string& benchmark, const std::string& figure)
{
    std::istringstream in(out);
    std::string line;
    const std::regex start("^" + benchmark + " +" + figure + " ");
    while (std::getline(in, line))
        if (std::regex_search(line, start)) return line;
    return "";
}

class Report : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The fixture is <folder>/bench/frames_bench: the report runs the programs of <folder>.
        const std::string fixture = REPORT_FIXTURE;
        const std::string folder = fixture.substr(0, fixture.rfind("/bench/"));
        const char* source = std::getenv("DORVANE_SOURCE_DIR");
        ASSERT_TRUE(source) << "DORVANE_SOURCE_DIR is not set";
        result_ = new plat::testing::ProgramResult(plat::testing::RunCommandLine(
            "DORVANE_BUILD='" + folder + "' bash '" + std::string(source) + "/bench/report.sh' --no-build 2>&1"));
    }
    static void TearDownTestSuite()
    {
        delete result_;
        result_ = nullptr;
    }
    static const std::string& Out() { return result_->out; }
    static plat::testing::ProgramResult* result_;
};
plat::testing::ProgramResult* Report::result_ = nullptr;

TEST_F(Report, TheSlowestIsTheSlowestSampleOfAllRuns)
{
    // Four runs of five have 5 ms as their slowest; one frame of the third took 23.3 ms.
    const std::string line = LineOf(Out(), "BM_ScrollOneScreen/vga:0", "max_ms");
    EXPECT_NE(line.find(" 23.3 "), std::string::npos) << line << "\n" << Out();
    EXPECT_NE(line.find("FAIL"), std::string::npos) << line;
    EXPECT_NE(line.find("500 samples of 5 runs"), std::string::npos) << line;
    // The median over all frames is a frame of 5 ms.
    const std::string median = LineOf(Out(), "BM_ScrollOneScreen/vga:0", "median_ms");
    EXPECT_NE(median.find(" 5 "), std::string::npos) << median;
    EXPECT_NE(median.find("PASS"), std::string::npos) << median;
}

TEST_F(Report, ThePercentileIsTakenOverThePooledSamples)
{
    // Only the first run's own 99th percentile is 40 ms; six of the 500 calls took 40 ms.
    const std::string line = LineOf(Out(), "BM_CallOnTheDevice/busy:1", "p99_ms");
    EXPECT_NE(line.find(" 40 "), std::string::npos) << line << "\n" << Out();
    EXPECT_NE(line.find("FAIL"), std::string::npos) << line;
}

TEST_F(Report, EveryLineNamesTheLoadOfItsProgramsRun)
{
    // The load average at the start and the end of the program's run, "1.23-2.34", then the
    // share of the processors' time stolen meanwhile, "0.4%".
    const std::string line = LineOf(Out(), "BM_ScrollOneScreen/vga:0", "p99_ms");
    EXPECT_TRUE(std::regex_search(line, std::regex(" [0-9]+\\.[0-9]+-[0-9]+\\.[0-9]+ +[0-9]+\\.[0-9]% +PASS"))) << line;
    EXPECT_NE(Out().find("load average"), std::string::npos);
    EXPECT_TRUE(std::regex_search(Out(), std::regex("processors; [0-9]+\\.[0-9]% of their time stolen"))) << Out();
}

}  // namespace
