// Job output targets (see QelJobOutput.h).
#include "app/print/QelJobOutput.h"

#include <QPrinter>

#include "app/print/QelCurrentPrinter.h"
#include "app/print/QelJobPreviewForm.h"
#include "app/print/QelPrintPreviewDialog.h"
#include "app/print/hvFileRenderer.h"
#include "app/print/hvPrinterRenderer.h"
#include "language/flat/VlnFlatCompiler.h"
#include "language/scripting/VlnEasyModule.h"

bool QelAskOutputTarget(const std::string& elementName, TQelOutputChoice& choice) {
  TQelPrintPreviewDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Drucken"));
  dialog.SetCaption(QString::fromStdString(elementName));
  dialog.SetFileName(QString::fromStdString(choice.FileName));
  if (!dialog.Execute()) {
    // The caller's choice may still hold the target of an earlier question, so it has to be reset
    // here.
    choice.Target = 0;
    return false;
  }
  choice.FileName = dialog.GetFileName().toStdString();
  choice.FileFormat = dialog.GetFileFormat();
  choice.Target = dialog.GetTarget();
  return true;
}

void QelRunJobOnRenderer(TVlnEasyModule& module, ThvRenderer& renderer, bool marked) {
  // The renderers in QelPrintJob() are locals that die when it returns. Putting the old pointer
  // back on both ways out, normal and by exception, keeps the module from pointing to a dead one.
  ThvRenderer* const saved = module.Renderer;
  module.Renderer = &renderer;
  try {
    // Null for the printer and preview renderers, which take the hooks way, as does a text file:
    // format 2 runs with an empty name here because its renderer carries the file name itself.
    auto* file = dynamic_cast<ThvFileRenderer*>(&renderer);
    if (file != nullptr && file->FileFormat == 3) {
      module.RunToOutput(kVlnOutputModeHtml, file->FileName, marked);
    } else {
      module.RunToOutput(kVlnOutputModeHooks, "", marked);
    }
  } catch (...) {
    module.Renderer = saved;
    throw;
  }
  module.Renderer = saved;
}

void QelPrintJob(TVlnEasyModule& module, const std::string& jobName, const TQelOutputChoice& choice, bool marked) {
  if (choice.Target == 1) {
    ThvPrinterRenderer renderer(QelCurrentPrinter());
    renderer.RecordMode = 0;
    renderer.Title = jobName;
    QelRunJobOnRenderer(module, renderer, marked);
  } else if (choice.Target == 3) {
    ThvFileRenderer renderer;
    renderer.FileName = choice.FileName;
    renderer.FileFormat = choice.FileFormat;
    QelRunJobOnRenderer(module, renderer, marked);
  }
}

void QelPreviewJob(TQelJobPreviewForm& form, TVlnEasyModule& module, bool marked) {
  QelRunJobOnRenderer(module, *form.GetRenderer(), marked);
  // A page can be chosen once the run has recorded it, and UpdateState() comes last so that the
  // window shows the new position, such as "Seite 1 von 1".
  form.Preview()->SetPageNo(1);
  form.UpdateState();
}
