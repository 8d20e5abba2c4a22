package net.minecraftforge.bootstrap;

/** Entry point of the world's newest Forge versions; starts the world's game, found on the class path. */
public final class ForgeBootstrap {
    public static void main(String[] args) throws Exception {
        Class.forName("quillstone.world.Game").getMethod("start", String.class, String[].class)
            .invoke(null, ForgeBootstrap.class.getName(), args);
    }
}
