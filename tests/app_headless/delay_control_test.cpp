/*
 * Tests DelayControl, which applies control lines to a DelaySession and answers each with the new
 * target or one error line, and ControlInputs, which serves the same handler to clients of a local
 * socket. The fixture installs a simulated driver with a sine capture device and a playback
 * device. It builds the session's device graph and starts recording at a 2.0 s delay, so every
 * test begins from that target with the presets Satellite 4.2 and Streaming 31.5.
 */
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <sstream>

#include "app/headless/control_inputs.h"
#include "app/headless/delay_control.h"
#include "app/session/delay_session.h"
#include "platform/wave/simulated_wave_driver.h"

namespace {

class Control : public ::testing::Test {
  protected:
    // The members, including the scoped driver, are built before this body runs, so the devices
    // exist before the graph is built and recording starts.
    Control() {
        platform::SimulatedDeviceConfig in, out;
        in.signal = platform::makeSine(440, 8000);
        driver->addDevice(platform::WaveDirection::capture, in);
        driver->addDevice(platform::WaveDirection::playback, out);
        session.buildDeviceGraph();
        session.startRecording(2.0);
    }
    // Keeps only the answer text; the error flag is read through handle directly where it matters.
    std::string run(const char* line) { return control.handle(line).text; }

    std::shared_ptr<platform::SimulatedWaveDriver> driver =
        std::make_shared<platform::SimulatedWaveDriver>();
    platform::ScopedWaveDriver scoped{driver};
    DelaySession session;
    std::ostringstream out, err;
    // Each answer goes to out and each error line to err, which the tests read back.
    DelayControl control{session, DelayPresets({{"Satellite", 4.2}, {"Streaming", 31.5}}), out,
                         err};
};

TEST_F(Control, EachLineIsAnsweredWithTheNewTarget) {
    struct Case {
        const char* line;
        const char* answer;
        double delay;
    };
    // The cases run in order on one session, each from the last target: 2.0 +0.1 gives 2.10, then
    // -0.01 gives 2.09. =0 is raised to 0.05 and +1000 is cut to 600. =2.3456 keeps 2.346 but
    // answers 2.35. glide and jump leave the delay alone, and "preset satellite" shows that preset
    // names match regardless of case.
    const Case cases[] = {
        {"+0.1", "target 2.10 s", 2.1},      {"-0.01", "target 2.09 s", 2.09},
        {"=12.35", "target 12.35 s", 12.35}, {"preset satellite", "target 4.20 s", 4.2},
        {"=0", "target 0.05 s", 0.05},  // the edit's rules
        {"+1000", "target 600.00 s", 600},   {"=2.3456", "target 2.35 s", 2.346},
        {"glide", "target 2.35 s", 2.346},   {"jump", "target 2.35 s", 2.346},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.line), c.answer) << c.line;
        EXPECT_DOUBLE_EQ(session.delay(), c.delay) << c.line;
    }
    // jump was the last mode given, so it is the session's change mode.
    EXPECT_TRUE(control.changed());
    EXPECT_EQ(session.changeMode(), DelayChangeMode::jump);
    EXPECT_TRUE(err.str().empty()) << err.str();
}

TEST_F(Control, BadLinesGetOneErrorLineAndChangeNothing) {
    // Both streams are emptied each round, so every bad line must write exactly one newline to
    // err, nothing to out, and keep the delay at 2.0.
    for (const char* line : {"+x", "preset Cable", "bogus", "=1,2,3"}) {
        err.str("");
        out.str("");
        const auto answer = control.handle(line);
        EXPECT_TRUE(answer.error) << line;
        EXPECT_DOUBLE_EQ(session.delay(), 2.0) << line;
        const std::string said = err.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << line;
        EXPECT_TRUE(out.str().empty()) << line;
    }
    EXPECT_FALSE(control.changed());
}

// heard then seen adds the time between the two taps, which here is under a second. seen first
// waits for heard instead, and cancelTap drops the waiting tap, so the next heard starts a new
// pair.
TEST_F(Control, TapsChangeTheDelayByTheTimeBetweenThem) {
    EXPECT_EQ(run("heard"), "heard \u2026 press seen");
    EXPECT_DOUBLE_EQ(session.delay(), 2.0);
    const std::string answer = run("seen");
    EXPECT_EQ(answer.substr(0, 7), "target ");
    EXPECT_GE(session.delay(), 2.0) << "heard first: more delay";
    EXPECT_LT(session.delay(), 3.0);
    // Seen first: less delay; a cancelled tap is forgotten.
    EXPECT_EQ(run("seen"), "seen \u2026 press heard");
    control.cancelTap();
    EXPECT_EQ(run("heard"), "heard \u2026 press seen");
}

// listen returns an empty string on success. Three lines sent in one write must come back as three
// answers in order, the bad one included. The loop reads until three newlines have arrived, since
// the answers may come in pieces.
TEST_F(Control, TheSocketTakesTheSameLinesAndAnswersEachClient) {
    QTemporaryDir scratch;
    ControlInputs inputs([this](std::string_view line) { return control.handle(line).text; });
    const QString path = scratch.filePath(QStringLiteral("control"));
    ASSERT_EQ(inputs.listen(path), "");
    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(10000));
    client.write("+0.5\nnonsense\n=1.80\n");
    QByteArray answers;
    while (answers.count('\n') < 3) {
        QSignalSpy ready(&client, &QLocalSocket::readyRead);
        ASSERT_TRUE(ready.wait(10000)) << answers.toStdString();
        answers += client.readAll();
    }
    const QList<QByteArray> lines = answers.split('\n');
    EXPECT_EQ(lines[0], "target 2.50 s");
    EXPECT_TRUE(lines[1].startsWith("unknown command")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "target 1.80 s");
    EXPECT_DOUBLE_EQ(session.delay(), 1.8);
}

// listen on a path held by an ordinary file returns an error and must not remove or overwrite the
// file.
TEST(ControlInputsPath, AFileThatIsNoSocketIsLeftAlone) {
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ControlInputs inputs([](std::string_view) { return std::string(); });
    EXPECT_NE(inputs.listen(path), "");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

}  // namespace
