// The notice of places a diskette could not be read at, fitted to the
// standard message box.
#include "command/unreadable_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/message_box.h"

namespace qb {
namespace {

// Gives count places, the first as given and the rest all the same, since the notice shows only
// the first place and how many follow.
std::vector<std::string> Places(const std::string& first, std::size_t count) {
  std::vector<std::string> places(count, "A:\\OTHER\\");
  places.front() = first;
  return places;
}

// UnreadableNotice appends "could not read", the first place and, when there are more, " and N
// more" with N one less than the count, so 1235 places read "and 1234 more". A place too long for
// the box keeps its drive and as many last folders as fit after "...\". With no places, the text
// comes back unchanged.
TEST(UnreadableNoticeTest, FirstPlaceAndHowManyMoreWithinTheMessageBox) {
  const std::string deep = "A:\\FOLDER01\\FOLDER02\\FOLDER03\\FOLDER04\\FOLDER05\\FOLDER06\\";
  struct Case {
    std::string text;
    std::vector<std::string> places;
    std::string notice;
  };
  const Case cases[] = {
      {" Disk WORK1 added to database; ", Places("A:\\SUB\\", 1),
       " Disk WORK1 added to database; could not read A:\\SUB\\."},
      {" Disk WORK1 added to database; ", Places("A:\\", 1),
       " Disk WORK1 added to database; could not read A:\\."},
      {" Disk WORK1 added to database; ", Places("A:\\S1\\", 3),
       " Disk WORK1 added to database; could not read A:\\S1\\ and 2 more."},
      // Cut to its last folders, as many as fit.
      {" Disk WORK1 added to database; ", Places(deep, 1),
       " Disk WORK1 added to database; could not read A:\\...\\FOLDER04\\FOLDER05\\FOLDER06\\."},
      // The longest label, the longer verb and a four-digit count.
      {" Disk ABCDEFGHIJK updated in database; ", Places(deep, 1235),
       " Disk ABCDEFGHIJK updated in database; could not read A:\\...\\FOLDER06\\ and 1234 more."},
      {" 12 file(s) deleted. 3 files not found on disk(s). Disk WORK1: ", Places("A:\\SUB\\", 1),
       " 12 file(s) deleted. 3 files not found on disk(s). Disk WORK1: could not read A:\\SUB\\."},
      {" Disk WORK1 added to database; ", {}, " Disk WORK1 added to database; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    const std::string notice = UnreadableNotice(c.text, c.places);
    EXPECT_EQ(notice, c.notice);
    EXPECT_TRUE(FitsStandardMessageBox(notice));
  }
}

// With 120 characters of text, even the shortest form (drive, "..." and the last folder) is still
// written; the box's fit is not asserted here.
TEST(UnreadableNoticeTest, WhatCannotFitKeepsTheShortestForm) {
  const std::string text(120, 'x');
  EXPECT_EQ(UnreadableNotice(text + " ", Places("A:\\ONE\\TWO\\", 1)),
            text + " could not read A:\\...\\TWO\\.");
}

}  // namespace
}  // namespace qb
