// The boundary at which SQL work called from a lower layer (cursor filters,
// master/detail plans, statements run by programs) stops its exceptions: an
// engine exception is recorded in the session's services and answered as
// minus its number, a parser exception with its position, any other
// exception as engine error 123 with its message.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/session/VlnServices.h"
#include "engine/sql/expressions/VlnSqlParser.h"
#include "foundation/VlnErrors.h"

constexpr int kVlnSqlUnexpectedError = 123;

template <typename Body>
int16_t VlnSqlGuarded(TVlnServices* services, Body body) {
  try {
    return body();
  } catch (const EVlnEngine& e) {
    if (services) services->SetError(e.ErrorNumber(), e.Description());
    return static_cast<int16_t>(-e.ErrorNumber());
  } catch (const ESqlParser& e) {
    if (services)
      services->SetErrorAt(e.ErrorNumber, e.Argument, true, e.LineText, e.Column > 0 ? e.Column : 1);
    return static_cast<int16_t>(-e.ErrorNumber);
  } catch (const std::exception& e) {
    if (services) services->SetError(kVlnSqlUnexpectedError, std::string(e.what()));
    return -kVlnSqlUnexpectedError;
  }
}
