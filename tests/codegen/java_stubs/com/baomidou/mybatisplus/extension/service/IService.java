package com.baomidou.mybatisplus.extension.service;

import com.baomidou.mybatisplus.core.conditions.Wrapper;
import com.baomidou.mybatisplus.core.metadata.IPage;
import java.io.Serializable;
import java.util.Collection;

public interface IService<T> {
    default boolean save(T entity) { return false; }

    default boolean updateById(T entity) { return false; }

    default boolean update(T entity, Wrapper<T> updateWrapper) { return false; }

    default T getById(Serializable id) { return null; }

    default T getOne(Wrapper<T> queryWrapper) { return null; }

    default boolean removeByIds(Collection<?> list) { return false; }

    default boolean remove(Wrapper<T> queryWrapper) { return false; }

    default <E extends IPage<T>> E page(E page, Wrapper<T> queryWrapper) { return page; }
}
