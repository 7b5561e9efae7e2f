// The private transfer area, around searches on real files in a temporary
// folder.
#include "files/dta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/file_exists.h"
#include "files/file_ops.h"
#include "files/file_test_support.h"
#include "host/host.h"
#include "testing/run_process.h"

namespace ravelog {
namespace {

using ravelog::testing::write_file;

using DtaPosix = FileTest;

TEST_F(DtaPosix, TransferAddressIsTheCallersAfterwards) {
  write_file(path("A"), "");
  std::uint8_t mine[kFindResultBytes];
  std::memset(mine, 0x5A, sizeof mine);
  const Host& h = host();
  std::uint8_t* before = h.get_dta();
  h.set_dta(mine);
  for (const std::string& name : {path("A"), path("MISSING"), path("nodir/A")}) {
    file_exists(name.c_str(), 0);
    EXPECT_EQ(h.get_dta(), mine) << name;
  }
  for (std::uint8_t b : mine) EXPECT_EQ(b, 0x5A);
  // The pair does not nest: the first restore puts the caller's area back.
  std::uint8_t* area = dta_use_private();
  EXPECT_EQ(h.get_dta(), area);
  EXPECT_EQ(dta_use_private(), area);
  dta_restore();
  EXPECT_EQ(h.get_dta(), mine);
  dta_restore();
  EXPECT_EQ(h.get_dta(), mine);
  h.set_dta(before);
}

}  // namespace
}  // namespace ravelog
