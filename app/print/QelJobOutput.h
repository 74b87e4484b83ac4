// Where a database job's print output goes, as the frame runs it: the
// output-target question, a job run onto a renderer, a job printed on the
// current printer or written to a text or HTML file, and a job run into a
// preview window.  The frame keeps the output file name and format between
// questions; errors of a run propagate to the caller, which reports them.
#pragma once

#include <cstdint>
#include <string>

class ThvRenderer;
class TQelJobPreviewForm;
class TVlnEasyModule;

// Targets: 1 printer, 2 preview, 3 file (0: the question was cancelled).
// File formats: 1 DOS text, 2 Windows text, 3 HTML.
struct TQelOutputChoice {
  int32_t Target = 0;
  int32_t FileFormat = 2;
  std::string FileName;  // UTF-8
};

// The print dialog with "Drucken von " and the element's name and the
// choice's file name; OK stores the file name and format in the choice and
// gives its target, Cancel gives target 0 and changes nothing else.
bool QelAskOutputTarget(const std::string& elementName, TQelOutputChoice& choice);

// The module's job through the renderer; a file renderer for HTML lets the
// print output write its file itself.
void QelRunJobOnRenderer(TVlnEasyModule& module, ThvRenderer& renderer, bool marked);

// Target 1 prints directly on the current printer, titled with the job's
// name; target 3 writes the choice's file in its format; other targets do
// nothing.
void QelPrintJob(TVlnEasyModule& module, const std::string& jobName, const TQelOutputChoice& choice, bool marked);

// The job recorded into the window's renderer, shown from its first page.
void QelPreviewJob(TQelJobPreviewForm& form, TVlnEasyModule& module, bool marked);
