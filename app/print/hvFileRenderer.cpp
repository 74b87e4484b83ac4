// The text file renderer (see hvFileRenderer.h).
#include "app/print/hvFileRenderer.h"

#include <algorithm>

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"
#include "platform/hvOSFile.h"

// Closes the file of a job that never reached EndDoc. The result is dropped, because a destructor
// must not throw.
ThvFileRenderer::~ThvFileRenderer() {
  if (handle_ >= 0) hvFileClose(handle_);
}

void ThvFileRenderer::GetPosition(int32_t& x, int32_t& y) {
  x = column_;
  y = linePosition_;
}

// Each write goes to the explicit offset written_, which advances only after all bytes were taken;
// a short write counts as a failure.
void ThvFileRenderer::Write(const std::string& bytes) {
  if (handle_ < 0) VlnRaiseEngineError(vleWriteError, FileName);
  const int32_t count = static_cast<int32_t>(bytes.size());
  if (hvFileWrite(handle_, bytes.data(), written_, count) != count) VlnRaiseEngineError(vleWriteError, FileName);
  written_ += count;
}

void ThvFileRenderer::TextOut(const std::u16string& text) {
  if (text.empty()) return;
  std::string bytes = hvWideToAnsi(text);
  // The DOS text is made in two steps, from wide text to Windows-1252 and then to the OEM page, so
  // a character that Windows-1252 lacks is lost before the second step.
  if (FileFormat == 1) VlnAnsiToOemStr(bytes);
  Write(bytes);
  // One byte is one character here. A value above zero tells BeginPage that the page has written
  // text.
  column_ += static_cast<int32_t>(bytes.size());
}

void ThvFileRenderer::MoveTo(int32_t /*x*/, int32_t y) {
  if (y <= linePosition_ && !breakPending_) return;
  // Written before the state changes, so after a failure the line position and the owed break
  // stand as they were.
  Write("\r\n");
  linePosition_ = y;
  breakPending_ = false;
}

void ThvFileRenderer::TextExtent(const std::u16string& text, int32_t n, int32_t& width, int32_t& height) {
  const int64_t length = static_cast<int64_t>(text.size());
  width = static_cast<int32_t>(10 * (n < 0 ? length : std::min<int64_t>(n, length)));
  height = 10;
}

void ThvFileRenderer::GetCharMetrics(int32_t& width, int32_t& height) {
  width = 10;
  height = 10;
}

void ThvFileRenderer::GetSheetSize(int32_t /*page*/, int32_t& width, int32_t& height) {
  width = 800;
  height = 660;
}

void ThvFileRenderer::BeginDoc() {
  if (handle_ >= 0) hvFileClose(handle_);
  handle_ = hvFileCreate(FileName);
  if (handle_ < 0) VlnRaiseEngineError(vleCannotOpenFile, FileName);
  written_ = 0;
  column_ = 0;
  linePosition_ = 0;
  breakPending_ = false;
}

void ThvFileRenderer::EndDoc() {
  if (handle_ < 0) return;
  const int32_t handle = handle_;
  // Forgotten before the close, so that a failed close that raises does not lead the destructor to
  // close the handle again.
  handle_ = -1;
  if (!hvFileClose(handle)) VlnRaiseEngineError(vleWriteError, FileName);
}

void ThvFileRenderer::BeginPage() {
  // The next page's first line starts at the top again: without a break
  // owed here it would run on from the last line of the page before.
  breakPending_ = column_ > 0;
  column_ = 0;
  linePosition_ = 0;
}
