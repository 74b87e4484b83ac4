// Start and stop of the local session, opening, closing and creating
// databases, the control file and the system tables.  (Being filled in.)
#include "engine/relations/VlnLocalSession.h"

#include "engine/relations/VlnDbContext.h"
#include "engine/relations/VlnRelation.h"
#include "engine/relations/VlnUnlockThread.h"
#include "engine/session/VlnServices.h"

// The context receives this while the session is still being constructed, so its constructor may
// store the pointer but must not call into the session.
TVlnLocalSession::TVlnLocalSession() : dbContext_(std::make_unique<TVlnDbContext>(this, true)) {
  slots_.SetCount(256);
}

// Runs Stop even if the owner has already called it. That is harmless: services_ is then null, so
// CloseDatabase is skipped and the resets find nothing to free.
TVlnLocalSession::~TVlnLocalSession() { Stop(); }

// Having services after Start is not enough; a database file system must be present too.
bool TVlnLocalSession::IsActive() { return services_ && services_->DatabaseFileSystem() != nullptr; }

int16_t TVlnLocalSession::Start(uint16_t sessionNumber) {
  services_ = std::make_unique<TVlnServices>(sessionNumber);
  return 0;
}

// The order matters: the database is closed while the services still exist, then the context and
// the slots go, and the services last. Afterwards dbContext_ is null, which is why GetAccessor
// tests it.
void TVlnLocalSession::Stop() {
  if (services_) CloseDatabase();
  dbContext_.reset();
  slots_.Clear();
  services_.reset();
}

int16_t TVlnLocalSession::OpenDatabase() { return -37; }
int16_t TVlnLocalSession::CloseDatabase() { return 0; }
void TVlnLocalSession::ReleaseServices() {}
int16_t TVlnLocalSession::CreateDatabase(int, const std::u16string&, const std::u16string&, uint8_t, bool) {
  return -54;
}
bool TVlnLocalSession::IsSingleFileDatabase() { return false; }
void TVlnLocalSession::GetTableNames(std::vector<std::string>&) {}
// Before Start and after Stop there are no services, so the number is 0. The getters below
// likewise fall back to a comma or null.
uint16_t TVlnLocalSession::GetSessionNumber() const { return services_ ? services_->SessionNumber() : 0; }
char TVlnLocalSession::GetDecimalSeparator() const { return services_ ? services_->DecimalSeparator() : ','; }
TVlnCoder* TVlnLocalSession::GetCoder() const { return services_ ? services_->Coder() : nullptr; }
TVlnSolver* TVlnLocalSession::GetSolver() const { return services_ ? services_->Solver() : nullptr; }
std::u16string TVlnLocalSession::GetDefaultPassword() { return PasswordText; }
uint8_t TVlnLocalSession::GetEncryptionMethod() { return 1; }
std::string TVlnLocalSession::TablePath(const std::string& name) { return name; }
// A set AbortFlag answers at once without asking the callback, and an unset callback counts as no
// break.
bool TVlnLocalSession::UserBreak() { return AbortFlag.load() || (breakCallback_ && breakCallback_()); }
void TVlnLocalSession::RegisterTable(TVlnRelation*) {}
int16_t TVlnLocalSession::OpenAndRegisterTable(const std::string&, bool, uint16_t, const std::u16string&) {
  return -37;
}
bool TVlnLocalSession::IsRegisteredTable(const std::string&) { return false; }
void TVlnLocalSession::UnregisterRelation(TVlnRelation*) {}
void TVlnLocalSession::RenameRegisteredTable(const std::string&, const std::string&) {}

// An unknown number gives null, but a session of another class throws EInvalidCast, so callers can
// tell the two cases apart.
TVlnLocalSession* VlnGetLocalSession(int sessionNumber) {
  TVlnSession* session = VlnSessionByNumber(sessionNumber);
  if (!session) return nullptr;
  auto* local = dynamic_cast<TVlnLocalSession*>(session);
  if (!local) throw EInvalidCast(std::string("Invalid class typecast"));
  return local;
}

bool VlnTableFileExists(TVlnLocalSession*, const std::string&) { return false; }
