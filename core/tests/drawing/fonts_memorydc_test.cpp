// TMyHdc: the memory DC with its own bitmap, filled, rebuilt, failing without leaving anything
// behind, and putting the DC's own bitmap and font back.
#include <gtest/gtest.h>

#include "core/drawing/FontHolder.h"
#include "core/drawing/MyHdc.h"
#include "core/tests/support/fonts_testutil.h"

namespace {

class MemoryDc : public testing::Test {
 protected:
  void SetUp() override {
    drawtest::SetScreenDpi(96);
    m_screen = GetDC(nullptr);
    ASSERT_NE(m_screen, nullptr);
  }
  void TearDown() override { ReleaseDC(nullptr, m_screen); }
  HDC m_screen = nullptr;
};

TEST_F(MemoryDc, MakesAFilledBitmapOfTheSize) {
  TMyHdc memory(m_screen, 40, 30, true, RGB(10, 200, 30));
  ASSERT_NE(memory.GetDC(), nullptr);
  ASSERT_NE(memory.GetBitmap(), nullptr);
  EXPECT_EQ(memory.GetWidth(), 40);
  EXPECT_EQ(memory.GetHeight(), 30);
  EXPECT_EQ(GetCurrentObject(memory.GetDC(), OBJ_BITMAP), memory.GetBitmap());
  BITMAP info = {};
  ASSERT_GT(GetObject(memory.GetBitmap(), sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 40);
  EXPECT_EQ(info.bmHeight, 30);
  EXPECT_EQ(GetPixel(memory.GetDC(), 0, 0), RGB(10, 200, 30));
  EXPECT_EQ(GetPixel(memory.GetDC(), 39, 29), RGB(10, 200, 30));

  // Without fill the bitmap starts black; Fill paints it later.
  TMyHdc plain(m_screen, 8, 8, false, RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(plain.GetDC(), 3, 3), RGB(0, 0, 0));
  EXPECT_TRUE(plain.Fill(RGB(1, 2, 3)));
  EXPECT_EQ(GetPixel(plain.GetDC(), 7, 7), RGB(1, 2, 3));
}

TEST_F(MemoryDc, InitAgainReplacesEverything) {
  TMyHdc memory(m_screen, 10, 10, true, RGB(255, 0, 0));
  HBITMAP first = memory.GetBitmap();
  ASSERT_TRUE(memory.Init(m_screen, 20, 5, true, RGB(0, 0, 255)));
  EXPECT_EQ(memory.GetWidth(), 20);
  EXPECT_EQ(memory.GetHeight(), 5);
  EXPECT_EQ(GetPixel(memory.GetDC(), 19, 4), RGB(0, 0, 255));
  // The first bitmap was deleted.
  BITMAP gone = {};
  EXPECT_EQ(GetObject(first, sizeof gone, &gone), 0);

  // A new bitmap in the same DC.
  HDC dc = memory.GetDC();
  ASSERT_TRUE(memory.CreateBitmap(m_screen, 3, 4));
  EXPECT_EQ(memory.GetDC(), dc);
  EXPECT_EQ(memory.GetWidth(), 3);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), memory.GetBitmap());
}

TEST_F(MemoryDc, DestroyPutsTheDcsOwnObjectsBackAndClears) {
  TMyHdc memory(m_screen, 16, 16, false, 0);
  HDC dc = memory.GetDC();
  HBITMAP ours = memory.GetBitmap();
  // A font a caller left selected does not stay in the DC.
  CFontHolder font(dc, 9, FW_NORMAL, nullptr, 0, false, false);
  memory.Destroy();
  EXPECT_EQ(memory.GetDC(), nullptr);
  EXPECT_EQ(memory.GetBitmap(), nullptr);
  EXPECT_EQ(memory.GetWidth(), 0);
  EXPECT_EQ(memory.GetHeight(), 0);
  // A bitmap still selected cannot be deleted: that it is gone shows it was selected out first.
  BITMAP gone = {};
  EXPECT_EQ(GetObject(ours, sizeof gone, &gone), 0);
  font.Release();  // its DC is gone: nothing to put back

  // Destroying an empty holder, twice, is harmless; so is RestoreSelections.
  memory.Destroy();
  memory.RestoreSelections();
  EXPECT_FALSE(memory.Fill(RGB(0, 0, 0)));
}

TEST_F(MemoryDc, FailuresLeaveNothingBehind) {
  TMyHdc memory;
  // No DC: no bitmap either.
  EXPECT_FALSE(memory.CreateBitmap(m_screen, 10, 10));
  EXPECT_EQ(memory.GetBitmap(), nullptr);

  // A bitmap far beyond what the device can hold: asked twice (with the shell asked to free
  // memory in between), then refused; the DC stays usable.
  EXPECT_FALSE(memory.Init(m_screen, 100000, 100000, true, RGB(0, 0, 0)));
  EXPECT_NE(memory.GetDC(), nullptr);
  EXPECT_EQ(memory.GetBitmap(), nullptr);
  EXPECT_EQ(memory.GetWidth(), 0);
  EXPECT_TRUE(memory.CreateBitmap(m_screen, 4, 4));

  // A reference that is not a DC: no DC after three tries.
  TMyHdc broken(reinterpret_cast<HDC>(static_cast<uintptr_t>(0x7777)), 4, 4, true, 0);
  EXPECT_EQ(broken.GetDC(), nullptr);
  EXPECT_EQ(broken.GetBitmap(), nullptr);
}

}  // namespace
