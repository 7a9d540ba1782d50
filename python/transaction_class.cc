// Transaction: one explicit transaction with snapshot isolation.
#include <mutex>
#include <optional>

#include <nanobind/stl/string.h>

#include "bindings.h"

namespace korvane::python {

namespace {

// `writes` is guarded by `mutex`, taken without the interpreter lock: threads may share one
// transaction, and its queries run with the interpreter lock released.
struct PyTransaction {
    // The shared pointer keeps the database alive for as long as the transaction object exists.
    std::shared_ptr<Database> db;
    std::mutex mutex;
    std::optional<WriteSet> writes;  // empty once the transaction has ended
    // Set only after an ending succeeds, or by a write conflict. completed() reads these flags.
    bool committed = false;
    bool rolled_back = false;

    PyTransaction(std::shared_ptr<Database> database, WriteSet begun)
        : db(std::move(database)), writes(std::move(begun)) {}
    PyTransaction(const PyTransaction&) = delete;
    // A transaction dropped while still open is rolled back.
    ~PyTransaction() {
        // Rolls back only when neither commit nor rollback took the write set, and any rollback
        // error is ignored.
        if (writes) (void)db->rollback(*writes);
    }

    bool completed() const { return committed || rolled_back; }

    // The write set, leaving none behind: the transaction is ending.
    std::optional<WriteSet> take_writes() {
        // The mutex is taken with the interpreter lock released, so a thread waiting on a running
        // query does not block other Python threads.
        return without_gil([&] {
            std::lock_guard guard(mutex);
            std::optional<WriteSet> taken = std::move(writes);
            // A moved-from optional stays engaged, and the reset is what lets the destructor and
            // later calls see that no write set is left.
            writes.reset();
            return taken;
        });
    }
    const char* status() const {
        return committed ? "committed" : rolled_back ? "rolled_back" : "active";
    }

    PyQueryResult execute(const std::string& query, nb::handle params) {
        // Conversion comes first, so a bad params argument raises TypeError even on a completed
        // transaction.
        QueryParams converted = params_from_py(params);
        if (completed()) throw std::runtime_error("Cannot execute on completed transaction");
        ResultEntities entities;
        auto result = without_gil([&]() -> std::optional<Result<QueryResult>> {
            std::lock_guard guard(mutex);
            // Another thread may have ended the transaction between the completed() check and
            // taking the lock.
            if (!writes) return std::nullopt;
            return db->execute_in(*writes, query, converted, &entities);
        });
        if (!result) throw std::runtime_error("Transaction session not available");
        if (!*result) raise_error(result->error());
        return PyQueryResult::from(std::move(**result), std::move(entities));
    }

    void commit() {
        if (completed()) throw std::runtime_error("Transaction already completed");
        // Taking the write set first means a concurrent second commit finds none and raises.
        auto ending = take_writes();
        if (!ending) throw std::runtime_error("Invalid transaction state: No active transaction");
        auto done = without_gil([&] { return db->commit_writes(*ending); });
        // The write set is already taken, so after any failure the transaction has none. Only a
        // write conflict marks it rolled back. Other errors leave it reported as active, though
        // later execute and commit calls raise.
        if (!done) {
            // A conflict discards the changes: the transaction ends rolled back.
            if (done.error().transaction_error() &&
                done.error().transaction_error()->kind == TransactionError::Kind::WriteConflict) {
                rolled_back = true;
            }
            raise_error(done.error());
        }
        committed = true;
    }

    void rollback() {
        if (completed()) throw std::runtime_error("Transaction already completed");
        auto ending = take_writes();
        if (!ending) throw std::runtime_error("Invalid transaction state: No active transaction");
        // unwrap raises on failure, in which case rolled_back stays false.
        unwrap(without_gil([&] { return db->rollback(*ending); }));
        rolled_back = true;
    }
};

constexpr const char* kTransactionDoc =
    "Transaction wrapper.\n\n"
    "Use it as a context manager: the block commits when it ends normally and rolls back\n"
    "when an exception leaves it.\n\n"
    "Example:\n"
    "    with db.begin_transaction() as tx:\n"
    "        tx.execute(\"INSERT (:Person {name: 'Alice'})\")\n"
    "        tx.commit()\n\n"
    "Changes are isolated until commit and automatically rolled back on exception.";

constexpr const char* kBeginDoc =
    "Begin a transaction.\n\n"
    "Returns a Transaction object that can be used as a context manager.\n"
    "The transaction provides snapshot isolation - all queries within the\n"
    "transaction see a consistent view of the database.\n\n"
    "Example:\n"
    "    with db.begin_transaction() as tx:\n"
    "        tx.execute(\"INSERT (:Person {name: 'Alice'})\")\n"
    "        tx.execute(\"INSERT (:Person {name: 'Bob'})\")\n"
    "        tx.commit()";

}  // namespace

void bind_transaction(nb::module_& m) {
    nb::class_<PyTransaction>(m, "Transaction", kTransactionDoc)
        .def("execute", &PyTransaction::execute, nb::arg("query"),
             nb::arg("params").none() = nb::none(),
             "Execute a query within this transaction.\n\n"
             "All queries executed through this method see the same snapshot\n"
             "and their changes are isolated until commit.")
        .def("commit", &PyTransaction::commit,
             "Commit the transaction.\n\n"
             "Makes all changes permanent. Raises an error if the transaction is\n"
             "already completed or if there's a write-write conflict.")
        .def("rollback", &PyTransaction::rollback,
             "Rollback the transaction.\n\nDiscards all changes made within this transaction.")
        .def_prop_ro("is_active", [](const PyTransaction& self) { return !self.completed(); },
                     "Check if transaction is active.")
        .def("__enter__", [](nb::handle self) { return nb::borrow(self); })
        .def("__exit__",
             [](PyTransaction& self, nb::handle exc_type, nb::handle, nb::handle) {
                 // An explicit commit or rollback inside the block leaves nothing to do. Returning
                 // false never suppresses the block's exception.
                 if (self.completed()) return false;
                 if (exc_type.is_none()) {
                     // A commit failure here, such as a write conflict, raises from the with
                     // statement.
                     self.commit();
                 } else {
                     self.rollback();
                 }
                 return false;
             },
             nb::arg("exc_type").none(), nb::arg("_exc_val").none(), nb::arg("_exc_tb").none())
        .def("__repr__", [](const PyTransaction& self) {
            return std::string("Transaction(status=") + self.status() + ")";
        });

    nb::handle cls = nb::type<PyKorvaneDB>();
    nb::setattr(cls, "begin_transaction",
                nb::cpp_function(
                    [](PyKorvaneDB& self) {
                        // Starts the engine transaction without the interpreter lock.
                        WriteSet begun = without_gil([&] { return self.db->begin_transaction(); });
                        // With take_ownership, Python owns the new object and deletes it, and the
                        // destructor rolls back a transaction still open.
                        return new PyTransaction(self.db, std::move(begun));
                    },
                    nb::is_method(), nb::name("begin_transaction"), nb::scope(cls),
                    nb::rv_policy::take_ownership, kBeginDoc));
}

}  // namespace korvane::python
