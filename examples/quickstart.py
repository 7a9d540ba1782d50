"""A first look at Korvane: an in-memory graph, created through the Python API and GQL,
queried with parameters, changed in a transaction, analysed and handed to NetworkX."""

import asyncio

import korvane

with korvane.KorvaneDB() as db:
    alice = db.create_node(["Person"], {"name": "Alice", "age": 30})
    bob = db.create_node(["Person"], {"name": "Bob", "age": 25})
    db.create_edge(alice.id, bob.id, "KNOWS", {"since": 2020})
    db.execute("INSERT (:Person {name: 'Carol', age: 41}), (:City {name: 'Lisbon'})")
    print("created", alice, bob, "and", db.stats())

    result = db.execute("MATCH (p:Person) WHERE p.age > $min RETURN p.name, p.age ORDER BY p.age",
                        {"min": 26})
    print("older than 26:", result.to_list())
    print("who knows whom:",
          db.execute("MATCH (a)-[:KNOWS]->(b) RETURN a.name, b.name").to_list())

    with db.begin_transaction() as tx:
        tx.execute("INSERT (:Person {name: 'Dave', age: 19})")
        print("inside the transaction:", tx.execute("MATCH (p:Person) RETURN count(p)").scalar(),
              "people; outside:", db.execute("MATCH (p:Person) RETURN count(p)").scalar())

    async def count_people() -> int:
        rows = await db.execute_async("MATCH (p:Person) RETURN count(p)")
        return int(rows.scalar())

    print("after commit, asynchronously:", asyncio.run(count_people()), "people")
    print("pagerank:", db.algorithms.pagerank())

    graph = db.as_networkx().to_networkx()
    print("as NetworkX:", graph.number_of_nodes(), "nodes,", graph.number_of_edges(), "edges")
