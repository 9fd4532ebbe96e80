// A start while the first program still ends (its event loop over, its list not yet written)
// waits for that end and then shows its own window with the list as the first left it.
#include "media_fixtures.h"
#include "program_session.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tralume::test;

namespace {

program_session session;

class ProgramSecondStart : public program_test {
protected:
    ProgramSecondStart() : program_test(session) {}
};

TEST_F(ProgramSecondStart, AStartDuringTheEndKeepsTheItemsTheFirstRemoved) {
    std::vector<std::pair<QString, std::string>> songs;
    for (const char* title : {"first song", "second song", "third song"})
        songs.emplace_back(title, make_clip(std::string(title) + ".mp3", "-f lavfi -i sine=frequency=440:duration=2"));
    const QString store = work.filePath("converted.xml");
    const restored_items restored(store, songs);
    ASSERT_TRUE(restored.written());

    // The first removes the top row and quits; its end is held before the list is written.
    const std::string go = work.filePath("go").toStdString();
    const std::string firstReport = work.filePath("first.txt").toStdString();
    const std::string firstLog = work.filePath("first.log").toStdString();
    setenv("TRALUME_DRIVER_ROUTINE", "remove-held", 1);
    setenv("TRALUME_DRIVER_GO", go.c_str(), 1);
    driver_report(firstReport);
    running_program first({PROGRAM_DRIVER}, firstLog);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(wait_for([&] { return read_file(firstReport).find("HOLDING") != std::string::npos || !first.running(); }))
        << read_file(firstReport);
    ASSERT_TRUE(first.running()) << read_file(firstLog);
    EXPECT_NE(read_file(firstReport).find("REMOVED first song\n"), std::string::npos) << read_file(firstReport);

    // A start now reports its rows once it shows them.
    const std::string secondReport = work.filePath("second.txt").toStdString();
    const std::string secondLog = work.filePath("second.log").toStdString();
    setenv("TRALUME_DRIVER_ROUTINE", "rows", 1);
    unsetenv("TRALUME_DRIVER_GO");
    driver_report(secondReport);
    running_program second({PROGRAM_DRIVER}, secondLog);
    ASSERT_TRUE(second.started());
    const auto waits = [&] { return read_file(secondLog).find("The running instance is ending") != std::string::npos; };
    EXPECT_TRUE(wait_for([&] { return waits() || read_file(secondReport).find("ROW ") != std::string::npos || !second.running(); }));
    EXPECT_TRUE(waits()) << "did not wait for the first\n" << read_file(secondReport) << read_file(secondLog);
    EXPECT_TRUE(second.running()) << read_file(secondLog);

    // The first ends, with its list written; the second then comes up with that list.
    write_file(go, "");
    EXPECT_EQ(first.wait(), 0) << read_file(firstLog);
    EXPECT_EQ(second.wait(), 0) << read_file(secondLog);
    const std::string rows = read_file(secondReport);
    EXPECT_EQ(rows.find("first song"), std::string::npos) << rows;
    EXPECT_NE(rows.find("second song"), std::string::npos) << rows;
    EXPECT_NE(rows.find("third song"), std::string::npos) << rows;
    const std::string saved = read_file(store.toStdString());
    EXPECT_EQ(saved.find("first song"), std::string::npos) << saved;
    EXPECT_NE(saved.find("third song"), std::string::npos) << saved;
}

}  // namespace
