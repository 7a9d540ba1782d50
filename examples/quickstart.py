"""A first look at Korvane: an in-memory graph, created and read through the Python API."""

import korvane

with korvane.KorvaneDB() as db:
    alice = db.create_node(["Person"], {"name": "Alice", "age": 30})
    bob = db.create_node(["Person"], {"name": "Bob", "age": 25})
    knows = db.create_edge(alice.id, bob.id, "KNOWS", {"since": 2020})

    print("created", alice, bob, knows)
    print("alice is", db.get_node(alice.id)["age"], "years old")
    db.set_node_property(bob.id, "city", "Lisbon")
    print("bob's properties:", db.get_node(bob.id).properties())
    print(db.stats())
