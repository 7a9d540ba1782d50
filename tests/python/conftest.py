import pytest

import korvane


@pytest.fixture
def db():
    database = korvane.KorvaneDB()
    yield database
    database.close()
