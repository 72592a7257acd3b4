// Placeholder unit for a library folder that has no sources yet.
namespace qv_empty_unit {}
