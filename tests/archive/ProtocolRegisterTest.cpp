// The protocol register: numbers per year, never handed out twice, also across reopening.
#include <gtest/gtest.h>

#include "ArchiveFixture.h"

namespace vandrel::test {
namespace {

class ProtocolRegister : public ArchiveFolder {};

ProtocolEntry Entry(int number, int year, std::string kind = "insulation") {
  return {number,    year, std::move(kind), 1780000000, "ООО «Заря»",
          "Цех № 2", 0,    "/tmp/p.pdf",    12,         3};
}

TEST_F(ProtocolRegister, NumbersRunPerYearAndAreNeverReused) {
  auto archive = Open();
  ASSERT_TRUE(archive);
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 1);
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 2);  // 1 spent though never written
  EXPECT_EQ(*archive->NextProtocolNumber(2027), 1);
  ASSERT_TRUE(archive->AddProtocol(Entry(2, 2026)));
  // A number the user gives is spent as well; the next free one follows it.
  EXPECT_TRUE(*archive->ProtocolNumberUsed(1, 2026));
  EXPECT_FALSE(*archive->ProtocolNumberUsed(7, 2026));
  ASSERT_TRUE(archive->AddProtocol(Entry(7, 2026, "earth")));
  const Status again = archive->AddProtocol(Entry(7, 2026, "bond"));
  EXPECT_EQ(again.code(), StatusCode::kUnusable);
  EXPECT_EQ(again.message(), "Протокол № 7/2026 уже есть в реестре");
  archive.reset();

  archive = Open();
  EXPECT_EQ(*archive->NextProtocolNumber(2026), 8);
  const auto entries = archive->Protocols();
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].Number, 7);
  EXPECT_EQ((*entries)[0].Kind, "earth");
  EXPECT_EQ((*entries)[1].Number, 2);
  EXPECT_EQ((*entries)[1].Customer, "ООО «Заря»");
  EXPECT_EQ((*entries)[1].Rows, 12);
  EXPECT_EQ((*entries)[1].Failed, 3);
}

}  // namespace
}  // namespace vandrel::test
