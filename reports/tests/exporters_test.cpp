/*
 * Checks the two grid exporters and the rule that picks a file's name and form. The text export is
 * compared byte for byte. The workbook export is checked by pulling single members out of its zip
 * with python3 and searching the XML for the cells and styles it should or should not hold.
 * Further cases cover the largest grid a workbook takes, a folder where nothing can be written,
 * and how a typed name and the chosen filter become a file name and a kind.
 */
#include "reports/coutputrule.h"
#include "reports/ctextexporter.h"
#include "reports/cxlsxexporter.h"
#include "testsupport/testsupport.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The second row holds a called number with a leading zero and an empty last cell, so the tests
// can see that number-like text survives and that an empty cell still gets its separator.
ExportGrid SmallGrid() {
    return {{"状态", "被叫号码", "通话费用(元)", "序号"},
            {{"有效", "02087654321", "2.4", "1"}, {"无效", "013800138000", "0.3", ""}}};
}

// A member of the workbook's zip as text, read with Python's zipfile.
std::string ZipMember(const std::string& zip, const std::string& member) {
    QProcess python;
    python.start(
        "python3",
        {"-c", "import sys,zipfile;sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
         QString::fromStdString(zip), QString::fromStdString(member)});
    // On a timeout after 60 seconds or a nonzero exit, the failure is recorded with Python's error
    // text and an empty string is returned, so the later find checks fail instead of reading
    // garbage.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << "cannot read " << member << " of " << zip << ": "
                      << python.readAllStandardError().toStdString();
        return {};
    }
    return python.readAllStandardOutput().toStdString();
}

TEST(TextExport, WritesEveryCellWithATabAndEveryLineWithCrLf) {
    testsupport::TempDir dir;
    const std::string file = dir / "out.txt";
    // The file already holds longer text, so the exact comparison below proves the export replaces
    // the whole file rather than writing over its start.
    testsupport::WriteFile(file, "old content that is longer than the new one ........................");
    std::size_t lastDone = 0;
    const ExportResult result =
        CTextExporter::Export(file, SmallGrid(), [&](std::size_t done, std::size_t) { lastDone = done; });
    ASSERT_TRUE(result.ok) << result.error;
    // Every cell is followed by a tab, the last one too, so each line ends in a tab then CR LF,
    // and the empty cell shows as two tabs in a row.
    EXPECT_EQ(testsupport::ReadFile(file),
              "状态\t被叫号码\t通话费用(元)\t序号\t\r\n"
              "有效\t02087654321\t2.4\t1\t\r\n"
              "无效\t013800138000\t0.3\t\t\r\n");
    // The last progress report counts the two data rows; the header row is not counted.
    EXPECT_EQ(lastDone, 2u);
}

TEST(WorkbookExport, HeaderIsBoldTwelveBlueAndEveryCellIsText) {
    testsupport::TempDir dir;
    const std::string file = dir / "out.xlsx";
    const ExportResult result = CXlsxExporter::Export(file, SmallGrid());
    ASSERT_TRUE(result.ok) << result.error;
    const std::string sheet = ZipMember(file, "xl/worksheets/sheet1.xml");
    const std::string styles = ZipMember(file, "xl/styles.xml");
    // The leading zero of the called number is kept: the cell is a string, not a number.
    EXPECT_NE(sheet.find("013800138000"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("02087654321"), std::string::npos);
    EXPECT_NE(sheet.find("通话费用(元)"), std::string::npos);
    // A numeric value cell would have lost the leading zero, and no cell may be typed as a number.
    EXPECT_EQ(sheet.find("<v>13800138000</v>"), std::string::npos);
    EXPECT_EQ(sheet.find("t=\"n\""), std::string::npos);
    // Header cells use a bold 12-point blue font with the text number format "@" (id 49).
    EXPECT_NE(styles.find("<b/><sz val=\"12\"/><color rgb=\"FF0000FF\"/>"), std::string::npos) << styles;
    EXPECT_NE(styles.find("numFmtId=\"49\""), std::string::npos) << styles;
}

TEST(WorkbookExport, TheLargestGridIsWrittenWhole) {
    // With the header row, this grid holds kMaxWorkbookRows rows. Each first cell starts with "0",
    // so the last row also shows that the leading zero is kept.
    ExportGrid grid{{"a", "b"}, {}};
    for (std::size_t r = 1; r < COutputRule::kMaxWorkbookRows; ++r)
        grid.rows.push_back({"0" + std::to_string(r), "x"});
    testsupport::TempDir dir;
    const std::string file = dir / "big.xlsx";
    ASSERT_TRUE(CXlsxExporter::Export(file, grid).ok);
    const std::string sheet = ZipMember(file, "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<row r=\"65535\""), std::string::npos);
    EXPECT_NE(sheet.find("065534"), std::string::npos);
    EXPECT_EQ(sheet.find("<row r=\"65536\""), std::string::npos);
}

TEST(Exports, AFolderThatCannotBeWrittenIsAFailureWithItsCause) {
    // Nobody, root included, creates files in /proc.
    const std::string folder = "/proc";
    const ExportResult text = CTextExporter::Export(folder + "/out.txt", SmallGrid());
    EXPECT_FALSE(text.ok);
    EXPECT_FALSE(text.error.empty());
    const ExportResult workbook = CXlsxExporter::Export(folder + "/out.xlsx", SmallGrid());
    EXPECT_FALSE(workbook.ok);
    EXPECT_FALSE(workbook.error.empty());
    // A failed workbook export leaves no partial file behind.
    EXPECT_FALSE(testsupport::FileExists(folder + "/out.xlsx"));
}

TEST(OutputRule, NamesTheFileAndItsForm) {
    testsupport::TempDir dir;
    using Kind = COutputRule::Kind;
    struct Case {
        std::string typed;
        int filter;
        std::string file;
        Kind kind;
    };
    const std::string d = dir.Path();
    // Filter 1 adds ".txt" and filter 2 adds ".xlsx". A typed extension wins over the filter, and
    // surrounding blanks are trimmed. ".XLS" keeps its case and gains an "x" as a workbook, while
    // ".csv" with filter 3 is given ".txt".
    const Case cases[] = {
        {d + "/a", 1, d + "/a.txt", Kind::kText},
        {d + "/a", 2, d + "/a.xlsx", Kind::kWorkbook},
        {"  " + d + "/a.txt ", 2, d + "/a.txt", Kind::kText},
        {d + "/a.XLS", 1, d + "/a.XLSx", Kind::kWorkbook},
        {d + "/a.xlsx", 1, d + "/a.xlsx", Kind::kWorkbook},
        {d + "/a.csv", 3, d + "/a.csv.txt", Kind::kText},
    };
    for (const Case& c : cases) {
        std::string message;
        bool error = false;
        const auto choice = COutputRule::Decide(c.typed, c.filter, &message, &error);
        ASSERT_TRUE(choice) << c.typed << ": " << message;
        EXPECT_EQ(choice->fileName, c.file) << c.typed;
        EXPECT_EQ(choice->kind, c.kind) << c.typed;
    }
    std::string message;
    bool error = true;
    // A blank name is refused with the error flag cleared, while a missing folder below sets it.
    EXPECT_FALSE(COutputRule::Decide("   ", 1, &message, &error));
    EXPECT_EQ(message, "文件名不能为空！");
    EXPECT_FALSE(error);
    EXPECT_FALSE(COutputRule::Decide(d + "/none/a.txt", 1, &message, &error));
    EXPECT_EQ(message, "选择的路径不存在!");
    EXPECT_TRUE(error);
}

}  // namespace
