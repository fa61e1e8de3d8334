package com.baomidou.mybatisplus.core.conditions.query;

import com.baomidou.mybatisplus.core.conditions.Wrapper;
import com.baomidou.mybatisplus.core.toolkit.support.SFunction;

public class LambdaQueryWrapper<T> extends Wrapper<T> {
    public LambdaQueryWrapper<T> eq(boolean condition, SFunction<T, ?> column, Object val) { return this; }

    public LambdaQueryWrapper<T> eq(SFunction<T, ?> column, Object val) { return this; }

    public LambdaQueryWrapper<T> ne(boolean condition, SFunction<T, ?> column, Object val) { return this; }

    public LambdaQueryWrapper<T> gt(boolean condition, SFunction<T, ?> column, Object val) { return this; }

    public LambdaQueryWrapper<T> ge(boolean condition, SFunction<T, ?> column, Object val) { return this; }

    public LambdaQueryWrapper<T> lt(boolean condition, SFunction<T, ?> column, Object val) { return this; }

    public LambdaQueryWrapper<T> le(boolean condition, SFunction<T, ?> column, Object val) { return this; }

    public LambdaQueryWrapper<T> like(boolean condition, SFunction<T, ?> column, Object val) { return this; }

    @SafeVarargs
    public final LambdaQueryWrapper<T> orderByDesc(SFunction<T, ?>... columns) { return this; }
}
