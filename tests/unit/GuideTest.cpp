// The guide for preset authors (docs/presets.md) cannot go stale: each example in it equals its file
// in tests/fixtures/guide/ (which the end-to-end tests check and apply), and each row of its table
// of colour notations reads as the table says.
#include "TestSupport.h"
#include "preview/PreviewGenerator.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace zanvo {
namespace {

using test::FixtureBytes;
using test::W;

const std::string& Guide() {
    static const std::string text = FixtureBytes("../../docs/presets.md");
    return text;
}

// The lines of the guide.
std::vector<std::string> GuideLines() {
    std::vector<std::string> lines;
    std::istringstream in(Guide());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(Guide, EveryExampleEqualsItsFixture) {
    ASSERT_FALSE(Guide().empty());
    const std::vector<std::string> lines = GuideLines();
    int examples = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find(" file=");
        if (lines[i].rfind("```", 0) != 0 || at == std::string::npos) continue;
        const std::string name = lines[i].substr(at + 6);
        SCOPED_TRACE(name);
        std::string shown;
        for (++i; i < lines.size() && lines[i] != "```"; ++i)
            shown += lines[i] + "\n";
        std::string fixture = FixtureBytes("guide/" + name);
        ASSERT_FALSE(fixture.empty());
        if (fixture.rfind("\xEF\xBB\xBF", 0) == 0) fixture.erase(0, 3);
        // The fixtures are written as Windows writes them, every line ended by CR LF; the guide shows
        // them with plain line ends.
        std::string plain;
        for (std::size_t k = 0; k < fixture.size(); ++k) {
            if (fixture[k] == '\r' && k + 1 < fixture.size() && fixture[k + 1] == '\n') continue;
            ASSERT_NE(fixture[k], '\r') << "a CR without LF at byte " << k;
            ASSERT_TRUE(fixture[k] != '\n' || (k > 0 && fixture[k - 1] == '\r'))
                << "an LF without CR at byte " << k;
            plain.push_back(fixture[k]);
        }
        EXPECT_EQ(shown, plain);
        ++examples;
    }
    EXPECT_GE(examples, 12);
}

// Splits a table row "| a | b |" into its cells, each without the blanks around it.
std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = row.find('|') + 1;
    for (std::size_t bar = row.find('|', start); bar != std::string::npos; bar = row.find('|', start)) {
        std::string cell = row.substr(start, bar - start);
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
        start = bar + 1;
    }
    return cells;
}

std::string Unquoted(const std::string& cell) {
    return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' ? cell.substr(1, cell.size() - 2)
                                                                         : cell;
}

TEST(Guide, EveryColourNotationReadsAsItsRowSays) {
    const std::vector<std::string> lines = GuideLines();
    std::size_t row = 0;
    while (row < lines.size() && lines[row].rfind("| notation | value | example |", 0) != 0)
        ++row;
    ASSERT_LT(row, lines.size()) << "no table of colour notations";
    int notations = 0;
    for (row += 2; row < lines.size() && lines[row].rfind("|", 0) == 0; ++row) {
        SCOPED_TRACE(lines[row]);
        const std::vector<std::string> cells = Cells(lines[row]);
        ASSERT_EQ(cells.size(), 4u);
        unsigned red = 0, green = 0, blue = 0, alphaShown = 0;
        const bool hasAlpha =
            std::sscanf(cells[3].c_str(), "%u, %u, %u (alpha %u)", &red, &green, &blue, &alphaShown) == 4;
        ASSERT_TRUE(hasAlpha || std::sscanf(cells[3].c_str(), "%u, %u, %u", &red, &green, &blue) == 3);
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        ASSERT_TRUE(ParseColor(W(Unquoted(cells[0])), W(Unquoted(cells[2])), r, g, b, a));
        EXPECT_EQ(r, red);
        EXPECT_EQ(g, green);
        EXPECT_EQ(b, blue);
        EXPECT_EQ(a, hasAlpha ? alphaShown : 0u);
        ++notations;
    }
    EXPECT_EQ(notations, 12);
}

} // namespace
} // namespace zanvo
