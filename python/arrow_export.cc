// Export of query result columns as Arrow arrays through the C data interface: each column of
// one value kind becomes an array whose buffers are filled here, handed to pyarrow as a pair of
// PyCapsules ("arrow_schema", "arrow_array").
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrow_c_data.h"
#include "bindings.h"

namespace korvane::python {
namespace {

// The Arrow type a column's values share, when they share one.
enum class ColumnType { Null, Bool, Int64, Float64, String, Bytes, Timestamp };

// Scans every row once and records which value kinds appear in the column; rows shorter than the
// column index count as null. Ints and floats merge into one numeric kind, so 1 and 2.5 give
// Float64, while 1 and "a" give nullopt. A column of only nulls, or with no rows, gives Null.
std::optional<ColumnType> column_type(const std::vector<std::vector<Value>>& rows, size_t column) {
    bool ints = false, floats = false, bools = false, strings = false, bytes = false, times = false;
    for (const auto& row : rows) {
        if (column >= row.size()) continue;
        switch (row[column].kind()) {
            case Value::Kind::Null: break;
            case Value::Kind::Bool: bools = true; break;
            case Value::Kind::Int64: ints = true; break;
            case Value::Kind::Float64: floats = true; break;
            case Value::Kind::String: strings = true; break;
            case Value::Kind::Bytes: bytes = true; break;
            case Value::Kind::Timestamp: times = true; break;
            default: return std::nullopt;  // lists and maps: no flat Arrow type
        }
    }
    int numeric = (ints || floats) ? 1 : 0;
    if (numeric + bools + strings + bytes + times > 1) return std::nullopt;
    if (floats) return ColumnType::Float64;
    if (ints) return ColumnType::Int64;
    if (bools) return ColumnType::Bool;
    if (strings) return ColumnType::String;
    if (bytes) return ColumnType::Bytes;
    if (times) return ColumnType::Timestamp;
    return ColumnType::Null;
}

// Arrow C data interface format strings: n null, b boolean, l int64, g float64, U large utf8, Z
// large binary, tsu: microsecond timestamp with no timezone. The large variants use 64-bit
// offsets, matching the int64 offsets that fill writes.
const char* format_of(ColumnType type) {
    switch (type) {
        case ColumnType::Null: return "n";
        case ColumnType::Bool: return "b";
        case ColumnType::Int64: return "l";
        case ColumnType::Float64: return "g";
        case ColumnType::String: return "U";
        case ColumnType::Bytes: return "Z";
        case ColumnType::Timestamp: return "tsu:";  // naive UTC, as values come back to Python
    }
    // Not reached for a valid enum value; it gives the function a return on every path.
    return "n";
}

// Owns the buffers of one exported array until pyarrow releases it.
struct ArrayData {
    // One bit per row, set for non-null rows.
    std::vector<uint8_t> validity;
    std::vector<uint8_t> values;  // fixed-width values, bits, or variable-length data
    // n + 1 byte offsets into values, used only for String and Bytes.
    std::vector<int64_t> offsets;
    // The pointer list that ArrowArray::buffers points into. It must live as long as the array,
    // which is why it sits here.
    std::vector<const void*> buffers;
};

// Owns the strings whose c_str() pointers the exported ArrowSchema holds.
struct SchemaData {
    std::string format;
    std::string name;
};

// Clearing release marks the struct as released, as the C data interface requires after freeing.
void release_schema(ArrowSchema* schema) {
    delete static_cast<SchemaData*>(schema->private_data);
    schema->release = nullptr;
}

void release_array(ArrowArray* array) {
    delete static_cast<ArrayData*>(array->private_data);
    array->release = nullptr;
}

// Arrow bitmaps are least-significant-bit first: row 10 sets bit 2 of byte 1.
void set_bit(std::vector<uint8_t>& bits, size_t i) { bits[i / 8] |= uint8_t(1u << (i % 8)); }

// Cells past the end of a short row read as a shared static null, returned by reference.
const Value& cell(const std::vector<Value>& row, size_t column) {
    static const Value null;
    return column < row.size() ? row[column] : null;
}

// Fixed-width kinds take 8 bytes per row, left zero for nulls; Bool packs one bit per row. String
// and Bytes append raw bytes and record running offsets, with a null repeating the previous
// offset. E.g. "ab", null, "c" give offsets 0, 2, 2, 3 and values "abc".
void fill(ArrayData& data, ArrowArray& array, const std::vector<std::vector<Value>>& rows,
          size_t column, ColumnType type) {
    size_t n = rows.size();
    array.length = static_cast<int64_t>(n);
    // An Arrow null array has no buffers, so only length and null_count are set.
    if (type == ColumnType::Null) {
        array.null_count = array.length;
        array.n_buffers = 0;
        return;
    }
    data.validity.assign((n + 7) / 8, 0);
    int64_t nulls = 0;
    bool variable = type == ColumnType::String || type == ColumnType::Bytes;
    if (type == ColumnType::Bool) data.values.assign((n + 7) / 8, 0);
    if (!variable && type != ColumnType::Bool) data.values.assign(n * 8, 0);
    if (variable) data.offsets.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const Value& v = cell(rows[i], column);
        if (v.is_null()) {
            ++nulls;
            if (variable) data.offsets[i + 1] = data.offsets[i];
            continue;
        }
        set_bit(data.validity, i);
        switch (type) {
            case ColumnType::Bool:
                if (v.bool_unchecked()) set_bit(data.values, i);
                break;
            case ColumnType::Int64: {
                int64_t x = v.int_unchecked();
                std::memcpy(&data.values[i * 8], &x, 8);
                break;
            }
            case ColumnType::Float64: {
                // A column mixing ints and floats arrives here as Float64, so ints are widened.
                double x = v.is_int() ? static_cast<double>(v.int_unchecked()) : v.float_unchecked();
                std::memcpy(&data.values[i * 8], &x, 8);
                break;
            }
            case ColumnType::Timestamp: {
                // Stored as microseconds, matching the tsu: format.
                int64_t x = v.as_timestamp()->micros;
                std::memcpy(&data.values[i * 8], &x, 8);
                break;
            }
            case ColumnType::String:
            case ColumnType::Bytes: {
                std::string_view raw = type == ColumnType::String ? v.text_unchecked() : *v.as_bytes();
                data.values.insert(data.values.end(), raw.begin(), raw.end());
                data.offsets[i + 1] = static_cast<int64_t>(data.values.size());
                break;
            }
            case ColumnType::Null: break;
        }
    }
    array.null_count = nulls;
    // The validity pointer is left null when no row is null. Buffer order is validity, then
    // offsets (variable kinds only), then values, as Arrow lays them out.
    data.buffers = {nulls ? data.validity.data() : nullptr};
    if (variable) data.buffers.push_back(data.offsets.data());
    data.buffers.push_back(data.values.data());
    array.n_buffers = static_cast<int64_t>(data.buffers.size());
}

// A consumer that took ownership leaves release null, so only the outer struct is deleted here;
// otherwise release_schema frees SchemaData first.
void free_schema_capsule(PyObject* capsule) {
    auto* schema = static_cast<ArrowSchema*>(PyCapsule_GetPointer(capsule, "arrow_schema"));
    if (schema && schema->release) schema->release(schema);
    delete schema;
}

void free_array_capsule(PyObject* capsule) {
    auto* array = static_cast<ArrowArray*>(PyCapsule_GetPointer(capsule, "arrow_array"));
    if (array && array->release) array->release(array);
    delete array;
}

// nb::steal takes over the new reference without adding one, so the capsule is freed once, when
// the returned object dies.
nb::object capsule(void* pointer, const char* name, PyCapsule_Destructor destructor) {
    PyObject* object = PyCapsule_New(pointer, name, destructor);
    if (!object) throw nb::python_error();
    return nb::steal(object);
}

// (schema capsule, array capsule) of one column, or None when its values mix kinds or are
// lists or maps.
nb::object arrow_column(const PyQueryResult& self, size_t column) {
    if (column >= self.columns.size()) throw nb::index_error("Column index out of range");
    auto type = column_type(self.rows, column);
    if (!type) return nb::none();
    auto* schema_data = new SchemaData{format_of(*type), self.columns[column]};
    auto* schema = new ArrowSchema{};
    schema->format = schema_data->format.c_str();
    schema->name = schema_data->name.c_str();
    schema->flags = ARROW_FLAG_NULLABLE;
    schema->release = release_schema;
    schema->private_data = schema_data;
    // The capsule is made at once, so if anything below throws, its destructor frees schema and
    // schema_data.
    nb::object schema_capsule = capsule(schema, "arrow_schema", free_schema_capsule);

    auto* data = new ArrayData;
    auto* array = new ArrowArray{};
    array->release = release_array;
    array->private_data = data;
    nb::object array_capsule = capsule(array, "arrow_array", free_array_capsule);
    // fill touches only C++ data, so it runs without the interpreter lock.
    without_gil([&] { fill(*data, *array, self.rows, column, *type); });
    // Set after fill because fill builds data->buffers; a Null column leaves it empty and gets
    // nullptr.
    array->buffers = data->buffers.empty() ? nullptr : data->buffers.data();
    return nb::make_tuple(schema_capsule, array_capsule);
}

}  // namespace

// nb::type<PyQueryResult>() needs the type already registered, so this must run after the binding
// that registers PyQueryResult.
void bind_arrow_export(nb::module_&) {
    nb::handle cls = nb::type<PyQueryResult>();
    nb::setattr(cls, "_arrow_column",
                nb::cpp_function(&arrow_column, nb::is_method(), nb::name("_arrow_column"),
                                 nb::scope(cls), nb::arg("column")));
}

}  // namespace korvane::python
