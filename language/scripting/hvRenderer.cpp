// The renderer base's one operation with a body (see hvRenderer.h).
#include "language/scripting/hvRenderer.h"

void ThvRenderer::RenderPage(int32_t page) {
  if (!OnRenderPage) throw Exception("Renderer " + Name + " has no OnRenderPage event.");
  OnRenderPage(*this, page);
}
