// The printer that printing goes to (the frame's printer set-up and the
// print layer share it): one per process, made on first use
// (after the application object).  The printer set-up dialog changes it;
// tests point it at a PDF file.
#pragma once

class QPrinter;

QPrinter& QelCurrentPrinter();
