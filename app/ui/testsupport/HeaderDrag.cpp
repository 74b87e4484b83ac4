#include "app/ui/testsupport/HeaderDrag.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>

namespace {

QPoint At(const QHeaderView& header, int x) { return QPoint(x, header.viewport()->height() / 2); }

// Moves the pressed mouse from one x to another in a few steps.
void MoveHeld(QHeaderView& header, int fromX, int toX) {
  constexpr int kSteps = 4;
  for (int step = 1; step <= kSteps; ++step)
    QTest::mouseMove(header.viewport(), At(header, fromX + (toX - fromX) * step / kSteps));
}

}  // namespace

void DragHeaderSection(QHeaderView& header, int fromVisual, int toVisual) {
  const int logical = header.logicalIndex(fromVisual);
  const int target = header.logicalIndex(toVisual);
  const int fromX = header.sectionViewportPosition(logical) + header.sectionSize(logical) / 2;
  // Past the middle of the target section: the header puts the section on
  // the far side of the threshold.
  const int targetLeft = header.sectionViewportPosition(target);
  const int toX = toVisual > fromVisual ? targetLeft + header.sectionSize(target) * 3 / 4
                                        : targetLeft + header.sectionSize(target) / 4;
  QTest::mousePress(header.viewport(), Qt::LeftButton, {}, At(header, fromX));
  MoveHeld(header, fromX, toX);
  QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, At(header, toX));
  QApplication::processEvents();
}

void DragHeaderEdge(QHeaderView& header, int visual, int delta) {
  const int logical = header.logicalIndex(visual);
  const int edge = header.sectionViewportPosition(logical) + header.sectionSize(logical) - 1;
  QTest::mousePress(header.viewport(), Qt::LeftButton, {}, At(header, edge));
  MoveHeld(header, edge, edge + delta);
  QTest::mouseRelease(header.viewport(), Qt::LeftButton, {}, At(header, edge + delta));
  QApplication::processEvents();
}
