// voderi._voderi: libvoderi and the reader library for the Python package
// voderi, whose modules give them the shapes of the standard library's
// compression modules and zipfile.
#include "archive_object.hpp"
#include "codec_functions.hpp"
#include "codec_objects.hpp"
#include "member_stream_object.hpp"
#include "python_support.hpp"
#include "voderi/codec.hpp"

namespace {

PyObject* library_version(PyObject*, PyObject*) {
    const std::string_view version = voderi::version();
    return PyUnicode_FromStringAndSize(version.data(), static_cast<Py_ssize_t>(version.size()));
}

PyMethodDef module_functions[] = {
    {"compress", codec_compress, METH_VARARGS,
     "compress(data, level, literal_mode, dictionary_size, /)\n--\n\nThe whole stream of data."},
    {"decompress", codec_decompress, METH_O, "decompress(data, /)\n--\n\nThe bytes of the one stream in data."},
    {"version", library_version, METH_NOARGS, "version()\n--\n\nThe library's version."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "voderi._voderi",
    .m_doc = "libvoderi and the archive reader, as the package voderi uses them.",
    .m_size = -1,
    .m_methods = module_functions,
    .m_slots = nullptr,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace

// The interpreter finds the module by this name, PyInit_ and the module's.
PyMODINIT_FUNC PyInit__voderi() {  // NOLINT(bugprone-reserved-identifier)
    if (!find_error_class()) return nullptr;
    PyRef module(PyModule_Create(&module_definition));
    if (!module) return nullptr;
    if (!add_codec_types(module.get()) || !add_archive_type(module.get()) || !add_member_stream_type(module.get()))
        return nullptr;
    return module.release();
}
