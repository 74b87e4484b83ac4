// The printer that printing goes to: one per process, made on first use
// (after the application object).  The printer set-up dialog changes it;
// tests point it at a PDF file.
#pragma once

class QPrinter;

QPrinter& QelCurrentPrinter();
