"use client";

import { Component, type ErrorInfo, type ReactNode } from "react";

export interface ErrorBoundaryProps {
  /** Shown instead of the children once they failed to render; `retry` renders them again. */
  fallback: (retry: () => void) => ReactNode;
  /** The children are tried again whenever this changes (the page's path, say). */
  resetKey?: unknown;
  children: ReactNode;
}

interface State {
  failed: boolean;
  failedAt?: unknown;
}

/**
 * Keeps a rendering failure inside the part that failed: the rest of the
 * console goes on working around the fallback.
 */
export class ErrorBoundary extends Component<ErrorBoundaryProps, State> {
  state: State = { failed: false };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: ErrorBoundaryProps, state: State): Partial<State> | null {
    if (!state.failed) return { failedAt: props.resetKey };
    // A new page (or whatever the key stands for) gets a fresh try.
    if (props.resetKey !== state.failedAt) return { failed: false, failedAt: props.resetKey };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[vellmoor] a part of the console failed to render:", error, info.componentStack);
  }

  retry = () => this.setState({ failed: false });

  render() {
    return this.state.failed ? this.props.fallback(this.retry) : this.props.children;
  }
}
