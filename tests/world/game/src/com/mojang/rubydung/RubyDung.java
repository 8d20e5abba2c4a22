package com.mojang.rubydung;

/** Entry point under the name the oldest document gives. */
public final class RubyDung {
    public static void main(String[] args) {
        quillstone.world.Game.start("com.mojang.rubydung.RubyDung", args);
    }
}
