// One SDL window of the host that shows the program's screen: its renderer, the texture that
// holds the last frame, and the placement of the picture in it. It belongs to the display
// thread, which alone makes every call on it (SDL wants a window served by the thread that made
// it). Internal to the area.
#pragma once

#include <memory>
#include <string>

#include "platform/display/screen_placement.h"
#include "platform/draw/screen_frames.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace nvdisplay {

class HostWindow {
 public:
  // Opens a window titled title for a screen of the frame's size, sized by ScreenPlacement for
  // the room the host's display offers; null (why set) when SDL cannot make one.
  [[nodiscard]] static std::unique_ptr<HostWindow> Open(const std::string& title,
                                                        const nvgdi::ScreenFrame& first,
                                                        std::string* why);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  // SDL's number of this window, to tell its events.
  [[nodiscard]] uint32_t Id() const { return id_; }

  // Uploads a frame (one texture upload) and presents it; a frame of another size than the last
  // makes a new texture and resizes the window to fit it. False (why set) when SDL fails.
  [[nodiscard]] bool Show(const nvgdi::ScreenFrame& frame, std::string* why);
  // Presents the last frame again (the host asked for the window to be redrawn).
  void Redraw();
  // The host changed the window's size (as asked, or by its own choice): presents again.
  void SizeChanged();
  // False while a size the window asked for has not come yet: what it presents meanwhile is
  // drawn for the old size.
  [[nodiscard]] bool Settled() const { return !resizing_; }

  // The device pixel under a point of the window (SDL's mouse coordinates).
  [[nodiscard]] POINT ToDevice(int x, int y) const;

  // The host's busy cursor over the window, or its arrow.
  void ShowWaitCursor(bool wait);
  // The window's title changes to title.
  void SetTitle(const std::string& title);

 private:
  HostWindow() = default;
  [[nodiscard]] bool MakeTexture(int width, int height, std::string* why);
  void FitWindow();
  [[nodiscard]] ScreenPlacement Placement() const;

  struct Deleter {
    void operator()(SDL_Window* p) const;
    void operator()(SDL_Renderer* p) const;
    void operator()(SDL_Texture* p) const;
    void operator()(SDL_Cursor* p) const;
  };
  // Destroyed in the reverse order: the cursors and the texture before the renderer, the
  // renderer before the window.
  std::unique_ptr<SDL_Window, Deleter> window_;
  std::unique_ptr<SDL_Renderer, Deleter> renderer_;
  std::unique_ptr<SDL_Texture, Deleter> texture_;
  std::unique_ptr<SDL_Cursor, Deleter> arrow_;
  std::unique_ptr<SDL_Cursor, Deleter> busy_;
  uint32_t id_ = 0;
  int deviceWidth_ = 0;
  int deviceHeight_ = 0;
  bool waitShown_ = false;
  bool resizing_ = false;
};

}  // namespace nvdisplay
