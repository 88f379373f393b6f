// Keeps the support library non-empty; the fixtures are mostly header-only.
namespace testsupport {
void linkAnchor() {}
} // namespace testsupport
