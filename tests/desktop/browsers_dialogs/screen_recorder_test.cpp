// The screen recorder against a stand-in ffmpeg: a script that writes its arguments down, makes the
// output file and waits for 'q' on its input (or ignores it, to be terminated).

#include "agent_windows_fixture.h"

#include "desktop/browsers_dialogs/dialogs/CScreenRecorderDlg.h"
#include "desktop/controls/CXPButton.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace agent_windows_test;
using test_support::read_file;
using test_support::write_file;

namespace {

// Arguments one per line into args.txt beside it; the last is the output file.
constexpr const char* kGracefulTool = R"(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/args.txt"
for last; do :; done
: > "$last"
while :; do
  c=$(dd bs=1 count=1 2>/dev/null)
  if [ "$c" = q ]; then echo q > "$dir/stopped"; exit 0; fi
  if [ -z "$c" ]; then echo eof > "$dir/stopped"; exit 0; fi
done
)";
// Closes its own input, so a 'q' sent to it is never read and TERM is what ends it. The shell runs
// the trap once the current sleep returns, so the short sleep keeps that within about 50 ms.
constexpr const char* kStubbornTool = R"(#!/bin/sh
trap 'echo term > "$(dirname "$0")/stopped"; exit 0' TERM
exec 0<&-
while :; do sleep 0.05; done
)";

// Runs the dialog on a scripted tool, with message texts collected in boxes and the time taken
// from now. The scripts write args.txt and stopped beside themselves, so tests look for both in
// tool_dir().
class ScreenRecorder : public windows_fixture {
protected:
    // Installs the script as ffmpeg/ffmpeg under the test's folder and returns its path. The mode
    // 0755 is what lets the dialog start it as a program.
    std::string tool(const char* script)
    {
        const fs::path path = fs::path(dir_.path()) / "ffmpeg" / "ffmpeg";
        fs::create_directories(path.parent_path());
        write_file(path.string(), script);
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    // The clock reads now through this at the time of the call, so a test moves the dialog's time
    // by changing the field. The message box answers 1 at once and never blocks the test.
    std::unique_ptr<CScreenRecorderDlg> make(const std::string& tool_path)
    {
        auto dlg = std::make_unique<CScreenRecorderDlg>(tool_path, (fs::path(dir_.path()) / "records").string());
        dlg->SetMessageBox([this](const std::string&, const std::string& text, int) {
            boxes.push_back(text);
            return 1;
        });
        dlg->SetClock([this] { return now; });
        return dlg;
    }
    // Polls up to 500 times, 10 ms apart, so about 5 s at most. qWait keeps the event loop running
    // meanwhile, so the dialog's timers and process signals are still served.
    bool wait_for(const fs::path& file)
    {
        for (int i = 0; i < 500 && !fs::exists(file); ++i) QTest::qWait(10);
        return fs::exists(file);
    }
    fs::path tool_dir() const { return fs::path(dir_.path()) / "ffmpeg"; }
    std::vector<std::string> boxes;
    // Milliseconds. The start value also names the output file, 1000000.flv.
    uint64_t now = 1000000;
};

// getline drops the line ends, so the newline after the last argument adds no empty entry and
// back() is the output path.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST_F(ScreenRecorder, RecordsWithTheArgumentListIntoTheAgentsFolderAndStopsGracefully)
{
    auto dlg = make(tool(kGracefulTool));
    dlg->OnStartStop();
    ASSERT_TRUE(dlg->Recording());
    EXPECT_EQ(dlg->StartStopButton()->text(), "Stop");
    // The script runs in its own process, so Recording() being true does not mean it has written
    // its arguments yet.
    ASSERT_TRUE(wait_for(tool_dir() / "args.txt"));
    const std::vector<std::string> args = lines(read_file((tool_dir() / "args.txt").string()));
    const std::string output = (fs::path(dir_.path()) / "records" / "1000000.flv").string();
    EXPECT_EQ(dlg->OutputPath(), output);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.back(), output);
    // Gives the argument right after a flag, or an empty string when the flag is absent or last,
    // so a missing flag fails the comparison instead of reading past the end.
    const auto after = [&](const std::string& flag) {
        const auto at = std::find(args.begin(), args.end(), flag);
        return at == args.end() || at + 1 == args.end() ? std::string() : *(at + 1);
    };
    EXPECT_EQ(after("-crf"), "40");
    EXPECT_EQ(after("-r"), "4");
    EXPECT_EQ(after("-s"), dlg->Resolution());
    EXPECT_EQ(after("-f"), "x11grab");
    EXPECT_NE(dlg->Status()->toPlainText().toStdString().find(output), std::string::npos);
    // Another program's ffmpeg keeps running.
    QProcess other;
    other.start("sleep", {"30"});
    ASSERT_TRUE(other.waitForStarted());
    // 61500 ms later the status must say 61 s: the half second is dropped, not rounded up.
    now += 61500;
    dlg->OnStartStop();
    EXPECT_FALSE(dlg->Recording());
    EXPECT_EQ(dlg->StartStopButton()->text(), "Start");
    EXPECT_NE(dlg->Status()->toPlainText().toStdString().find("length about 61 s"), std::string::npos)
        << dlg->Status()->toPlainText().toStdString();
    ASSERT_TRUE(wait_for(tool_dir() / "stopped"));
    // The script writes "eof" when its input just closes and "q" when it was asked to stop, so
    // this tells the two endings apart.
    EXPECT_EQ(read_file((tool_dir() / "stopped").string()), "q\n");
    EXPECT_TRUE(fs::exists(output));
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

TEST_F(ScreenRecorder, AToolThatIgnoresTheRequestIsTerminated)
{
    auto dlg = make(tool(kStubbornTool));
    // Shortens the wait between the request to stop and the termination, which this tool always
    // runs into.
    dlg->SetGracefulStopMs(50);
    dlg->OnStartStop();
    ASSERT_TRUE(dlg->Recording());
    // Gives the shell time to set its trap. A TERM before that would end it by default, with no
    // stopped file to find.
    QTest::qWait(100);
    dlg->OnStartStop();
    ASSERT_TRUE(wait_for(tool_dir() / "stopped"));
    EXPECT_EQ(read_file((tool_dir() / "stopped").string()), "term\n");
}

TEST_F(ScreenRecorder, WithoutTheToolNothingStartsAndTheAgentIsTold)
{
    // This path is never created, so the start fails on a tool that does not exist.
    auto dlg = make((fs::path(dir_.path()) / "no_ffmpeg" / "ffmpeg").string());
    dlg->OnStartStop();
    EXPECT_FALSE(dlg->Recording());
    EXPECT_EQ(dlg->StartStopButton()->text(), "Start");
    EXPECT_EQ(boxes, std::vector<std::string>{"The ffmpeg tool that screen recording needs cannot be found."});
}

TEST_F(ScreenRecorder, EscapeHidesAndTheRecordingGoesOn)
{
    auto dlg = make(tool(kGracefulTool));
    dlg->show();
    // Return starts the recording as the button would, and Escape below hides the window without
    // stopping it.
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->Recording());
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(dlg->Recording());
}

TEST_F(ScreenRecorder, CompleteInBothLanguages)
{
    for (const language& l : kLanguages) {
        use_language(l.package);
        auto dlg = make(tool(kGracefulTool));
        dlg->show();
        expect_complete(*dlg, std::string("screen recorder ") + l.suffix);
        screenshot(*dlg, std::string("screen_recorder_") + l.suffix);
    }
}
