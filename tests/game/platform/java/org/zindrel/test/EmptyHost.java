package org.zindrel.test;

/** A host class with none of the host methods. */
public final class EmptyHost {
    private EmptyHost() {}
}
