/*
 * Keeps the method, password and encryption object of a table file in step, and moves its
 * auto-increment counter. For a header to be written, SetupEncryption builds the encryption object
 * from the method and password, and MarkerForMethod gives the text that identifies them. For a
 * header that was read, CheckPassword goes the other way and derives the method from the stored
 * marker. MarkerForMethod and CheckPassword both depend on level_ and password_, which must be set
 * first. The id helpers work through the virtual counter and record-id calls of the
 * implementation.
 */
#include "engine/storage/VlnDataFile.h"

#include <algorithm>
#include <climits>

#include "foundation/VlnCollation.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

const char kMarkerFast[] = "_en:vd_";
const char kMarkerBlowfish[] = "_en:bf_";
const char kMarkerRijndael[] = "_en:rj_";

// The numeric key of the classic method: an optional sign and decimal
// digits that fit 32 bits.
bool ParseDecimalKey(const std::string& text, uint32_t& key) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Tested after each digit, so v cannot overflow 64 bits however long the text is. The bound is
    // one above INT32_MAX to let "-2147483648" through; the range check after the sign then
    // refuses "2147483648".
    if (v > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  // Negative keys keep their two's complement bits: "-1" becomes 0xFFFFFFFF.
  key = static_cast<uint32_t>(static_cast<int32_t>(v));
  return true;
}

std::string FirstChars(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

template <typename S>
void Wipe(S& s) {
  std::fill(s.begin(), s.end(), typename S::value_type{});
  s.clear();
}

}  // namespace

// Takes the length prefix off the data bytes. A wide string has a 2-byte prefix and 2 bytes per
// character, so 42 bytes hold 20. A string of 255 characters has a 1-byte prefix (256 bytes), one
// of 256 characters a 2-byte prefix (258 bytes).
int32_t VlnFieldCharCapacity(const TColumnDefinition& c) {
  const int32_t data = c.DataBytes();
  if (c.type == kTypeWideString) return (data - 2) / 2;
  return data > 256 ? data - 2 : data - 1;
}

TVlnDataFile::TVlnDataFile(TVlnErrorCallback onError) : onError_(std::move(onError)) {}

TVlnDataFile::~TVlnDataFile() {
  Wipe(password_);
  ForgetPasswordText();
}

void TVlnDataFile::SetPassword(const std::u16string& password) {
  Wipe(password_);
  password_ = password;
}

void TVlnDataFile::ForgetPasswordText() { Wipe(passwordText_); }

int32_t TVlnDataFile::ReportError(int number, const std::string& text) {
  if (onError_) onError_(number, text);
  return -number;
}

bool TVlnDataFile::SetupEncryption() {
  encryption_.reset();
  ForgetPasswordText();
  if (method_ == temNone) {
    encryption_ = VlnCreateEncryption(temNone, password_);
    return true;
  }
  if (method_ < temProtection || method_ > temRijndael || password_.empty()) return false;
  const std::string ansi = hvWideToAnsi(password_);
  if (method_ == temProtection) {
    passwordText_ = ansi;
  } else if (method_ == temClassic) {
    const size_t semicolon = ansi.find(';');
    if (semicolon == std::string::npos) return false;
    passwordText_ = ansi.substr(0, semicolon);
  }
  encryption_ = VlnCreateEncryption(method_, password_);
  return encryption_ != nullptr;
}

bool TVlnDataFile::CheckPassword(const std::string& marker) {
  encryption_.reset();
  ForgetPasswordText();
  auto useMethod = [this](TVlnEncryptionMethod m) {
    // Set before the password is tested, so after a false answer method_ still tells which method
    // the marker names.
    method_ = m;
    if (password_.empty()) return false;
    encryption_ = VlnCreateEncryption(m, password_);
    return encryption_ != nullptr;
  };
  if (marker.empty()) {
    method_ = temNone;
    encryption_ = VlnCreateEncryption(temNone, password_);
    return true;
  }
  if (marker == kMarkerFast) return useMethod(temFastEncrypt);
  if (marker == kMarkerBlowfish) return useMethod(temBlowfish);
  if (marker == kMarkerRijndael) return useMethod(temRijndael);

  std::string ansi = hvWideToAnsi(password_);
  encryption_ = std::make_unique<TVlnNoEncryption>();
  bool fits = false;
  if (level_ >= 4) {
    method_ = temProtection;
    passwordText_ = ansi;
    fits = marker == FirstChars(ansi, kMarkerLength);
  } else {
    const size_t semicolon = ansi.find(';');
    if (semicolon == std::string::npos) {
      method_ = temProtection;
      passwordText_ = ansi;
      fits = marker == FirstChars(VlnUpperCaseStr(ansi), kMarkerLength);
    } else {
      method_ = temClassic;
      passwordText_ = ansi.substr(0, semicolon);
      uint32_t key = 0;
      // With "abc;123" the marker is compared with "ABC" and 123 becomes the key. A marker that
      // differs or a key that is no number leaves encryption_ null.
      fits = marker == FirstChars(VlnUpperCaseStr(passwordText_), kMarkerLength) &&
             ParseDecimalKey(ansi.substr(semicolon + 1), key);
      encryption_ = fits ? std::make_unique<TVlnFastEncryption>(key) : nullptr;
    }
  }
  Wipe(ansi);
  return fits;
}

std::string TVlnDataFile::MarkerForMethod() const {
  if (method_ == temNone) return std::string();
  if (password_.empty()) VlnRaiseEngineError(vleBadPassword);
  std::string marker;
  switch (method_) {
    case temProtection:
      marker = hvWideToAnsi(password_);
      break;
    case temClassic:
      // From level 4 on the classic method is stored under the fast marker, so CheckPassword later
      // answers temFastEncrypt for such a table, not temClassic.
      if (level_ >= 4) {
        marker = kMarkerFast;
      } else {
        marker = hvWideToAnsi(password_);
        const size_t semicolon = marker.find(';');
        if (semicolon == std::string::npos) {
          Wipe(marker);
          VlnRaiseEngineError(vleBadPassword);
        }
        marker.resize(semicolon);
      }
      break;
    case temFastEncrypt:
      marker = kMarkerFast;
      break;
    case temBlowfish:
      marker = kMarkerBlowfish;
      break;
    case temRijndael:
      marker = kMarkerRijndael;
      break;
    default:
      VlnRaiseEngineError(vleBadPassword);
  }
  if (level_ < 4) marker = VlnUpperCaseStr(marker);
  if (marker.size() > static_cast<size_t>(kMarkerLength)) marker.resize(kMarkerLength);
  return marker;
}

void TVlnDataFile::RaiseIdCounter(const uint8_t* buffer) {
  int32_t id = 0;
  // INT32_MAX has no successor, so such an id leaves the counter alone.
  if (GetRecordId(buffer, id) < 0 || id == INT32_MAX) return;
  if (id >= GetIdCounter()) SetIdCounter(id + 1);
}

void TVlnDataFile::ReturnId(int32_t n) {
  if (n == INT32_MAX) return;
  // Only the id handed out last can be taken back: with the counter at 8, returning 7 sets it to
  // 7, while returning 5 changes nothing.
  if (GetIdCounter() == n + 1) SetIdCounter(n);
}

void TVlnDataFile::AssignNextId(uint8_t* buffer) {
  int32_t id = 0;
  if (GetRecordId(buffer, id) < 0) return;
  const int32_t counter = GetIdCounter();
  // An id below the counter is replaced, a higher one is kept. With the counter at 5, id 0 becomes
  // 5 and the counter 6; id 9 stays and the counter becomes 10.
  if (id < counter) {
    id = counter;
    SetRecordId(buffer, id);
  }
  if (id != INT32_MAX) SetIdCounter(id + 1);
}
