// Placeholder so that the library has a source until its real files land; delete it then.
namespace zintu_placeholder_umbra_src_gtk {}
