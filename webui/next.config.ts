import type { NextConfig } from "next";
import pkg from "./package.json";

const nextConfig: NextConfig = {
  output: "export",
  trailingSlash: true,
  images: { unoptimized: true },
  // The footer shows the release the console was built as.
  env: { NEXT_PUBLIC_APP_VERSION: pkg.version },
  eslint: { ignoreDuringBuilds: true },
};

export default nextConfig;
