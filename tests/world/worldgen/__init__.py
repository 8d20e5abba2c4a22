"""Generator of the local test world: a static tree laid out like the game vendor's servers."""
