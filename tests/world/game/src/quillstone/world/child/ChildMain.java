package quillstone.world.child;

/** Entry point of the inheriting version; lives in a library jar, not in the client jar. */
public final class ChildMain {
    public static void main(String[] args) {
        quillstone.world.Game.start("quillstone.world.child.ChildMain", args);
    }
}
