/*
 * Reads the product version from a stamped section of an ELF file without running it. Unstamped
 * ELF files, scripts, missing paths and folders give nullopt. InUse is true only while some
 * process runs that very file, not a byte-identical copy.
 */
#include "windows/program_image.h"

#include <gtest/gtest.h>

#include "product_version.h"
#include "support/platform.h"
#include "support/temp_folder.h"
#include "windows/file_operations.h"

namespace Kest::Windows {
namespace {

TEST(ProgramImage, VersionIsReadFromTheStampedSectionWithoutRunningTheFile) {
  // This test program carries the stamp as every program with the installer does.
  EXPECT_EQ(ProgramImage::ProductVersion("/proc/self/exe"), KEST_PRODUCT_VERSION);
  Testing::TempFolder temp;
  Testing::WriteBytes(temp / "script", "#!/bin/sh\necho 1.0\n");
  EXPECT_EQ(ProgramImage::ProductVersion("/bin/sh"), std::nullopt);  // an ELF file without one
  EXPECT_EQ(ProgramImage::ProductVersion(temp / "script"), std::nullopt);
  EXPECT_EQ(ProgramImage::ProductVersion(temp / "missing"), std::nullopt);
  EXPECT_EQ(ProgramImage::ProductVersion(temp.Path()), std::nullopt);
}

TEST(ProgramImage, InUseWhileSomeProcessRunsTheFileItself) {
  Testing::TempFolder temp;
  const std::string program = temp / "kest";
  // The probe is copied into the temp folder, so the test owns the file whose use it checks.
  FileOperations::Copy(Testing::TestProgramPath("kest_idle_probe"), program, false);
  FileOperations::Copy(program, temp / "copy", false);
  EXPECT_FALSE(ProgramImage::InUse(program));
  {
    Testing::ChildProcess running(program, {});
    // Waiting for "ready" makes sure the process is running the file before InUse is asked.
    ASSERT_EQ(running.ReadLine(), "ready");
    EXPECT_TRUE(ProgramImage::InUse(program));
    EXPECT_FALSE(ProgramImage::InUse(temp / "copy"));  // same bytes, another file
    // After the input is closed and the process has ended, the file is no longer in use.
    running.CloseInputAndWait();
  }
  EXPECT_FALSE(ProgramImage::InUse(program));
  EXPECT_FALSE(ProgramImage::InUse(temp / "missing"));
}

}  // namespace
}  // namespace Kest::Windows
